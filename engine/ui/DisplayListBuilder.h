#pragma once
// Listing a frame: the canvases' trees turned into a display list.
//
// In drawing order: the canvas area filled with the main camera's
// background colour, then every image, label and light of the active
// canvases (in their canvases' order, each object before its children),
// each with the clip in force and its bounds on the target. A RectMask
// narrows the clip for its subtree; what lies wholly outside the clip is
// not listed, so a scrolled list lists only its visible rows. A fading
// CanvasGroup that composes as one picture and holds two drawables or more
// is listed between a GroupBegin and a GroupEnd whose bounds are what its
// contents touch.
//
// An untextured black image with alpha at the top level, upright, is
// listed as a cover (it darkens what lies under it) when covers darken;
// the cover the fade layer lies under is listed at every alpha, 0
// included, so the layer keeps its place through a fade that turns at
// clear.
//
// A small picture (under half the canvas: an item put up at once) that
// the decode worker still has is left out of the frames it needs, half a
// second of frame time at most, rather than the frame waiting for it; a
// large one (a background, a portrait) is waited for, its views keeping the
// old one up meanwhile. Listing also tells a sprite's source when an image
// draws it larger than its texture holds.

#include <cstddef>
#include <vector>

#include <SDL_rect.h>

#include "engine/render/RenderTarget.h"
#include "engine/ui/DisplayList.h"

namespace engine {

class FadeLayer;
class FrameSkin;
class FontLibrary;

// What the listing of one frame takes from the renderer.
struct ListingFrame {
    CanvasViewport Viewport;
    // The canvas on the target (output pixels).
    SDL_Rect CanvasArea{};
    // Black covers darken what lies under them (a software target).
    bool DarkensCovers = false;
    // Fading groups can be composed as one picture (render targets).
    bool Composes = false;
    const FadeLayer* Fade = nullptr;
    // Frame time now, and since when a picture still being decoded has been
    // left out (or -1).
    double Now = 0;
    double PendingSince = -1;
};

class DisplayListBuilder {
public:
    explicit DisplayListBuilder(FontLibrary& fonts);

    // Lists the frame into `items` (emptied first; its storage is kept).
    void Build(const ListingFrame& frame, std::vector<DisplayItem>& items);
    // A small picture the decode worker still had was left out of the list.
    bool LeftPending() const { return _leftPending; }

private:
    std::vector<DisplayItem>& Items() { return *_list; }
    void CollectObject(const GameObject& object, const UiFrame& parent, float alpha, SDL_Rect clip, int depth);
    void CollectContents(const GameObject& object, const UiFrame& frame, float alpha, SDL_Rect clip, int depth);
    void CollectImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip,
                      int depth);
    // Tells the sprite's source when the image draws it larger than its
    // texture holds.
    // (`borderScale` 0: stretched whole, not as a nine-slice frame.)
    static void NoteDrawnScale(const Sprite& sprite, float borderScale, const Affine2D& toScreen, Vector2 size);
    void CollectLabel(RichTextLabel& label, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip);
    void CollectLight(const Light2D& light, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip);
    DisplayItem& AddItem(ItemKind kind, SDL_Rect bounds, float alpha, SDL_Rect clip);
    // Drawables in the subtree, counting no further than `limit`.
    static int CountDrawables(const GameObject& object, int limit);
    // Canvas pixels to output pixels.
    Affine2D ViewportMap() const;

    FontLibrary& _fonts;
    std::vector<Canvas*> _canvases;
    // While building.
    const ListingFrame* _frame = nullptr;
    const FrameSkin* _skin = nullptr;
    std::vector<DisplayItem>* _list = nullptr;
    bool _leftPending = false;
};

}  // namespace engine

#pragma once
// Drawing the canvases into a render target.
//
// The UI renderer takes the frame loop's render stage. It draws a frame only
// when something asked for one: a redraw request (every visible setter,
// tween helper, scene load and instantiation makes one, and so does the
// scene layer whenever an object or component appears, is switched on or
// off, or is destroyed), a window event, or a pending screen capture.
// Otherwise the render stage returns at once and nothing is presented, so a
// still scene costs next to nothing.
//
// A drawn frame first lists what it would draw, in order (DisplayList.h,
// DisplayListBuilder.h): the canvas area filled with the main camera's
// background colour, then every image, label and light of the active
// canvases (Widgets.h), each with the clip in force, its bounds on the
// target and everything that decides its pixels. What misses the clip is
// not listed (DrawnItems counts what the last frame drew). Picking
// (Picking.h) walks the same tree.
//
// Then it chooses how to draw the frame (FrameDrawing):
// - nothing, when nothing changed against the last drawn frame's list
//   (DamageTracker.h): nothing is drawn or presented;
// - region by region, on a target that keeps its picture between frames
//   (the software window and the offscreen picture:
//   RenderTarget::KeepsPicture): each damaged region clipped to itself and
//   started from the background fill, and only those presented
//   (SDL_UpdateWindowSurfaceRects on a window);
// - whole, when the damage covers most of the canvas, the target's size
//   changed, a full redraw was asked for (a window event, a screen
//   capture) or the target is a GPU window: cleared black (the letterbox)
//   and drawn in full;
// - from the fade layer, while a black cover over the whole canvas fades
//   (FadeLayer.h): what changed under the cover drawn into the layer, the
//   canvas written from it darkened in one pass, and what lies over the
//   cover (the text window, a typing line) drawn again within its bounds.
//   Other frames that draw under the cover copy what they drew into the
//   layer; the cover is listed at every alpha while the layer lives, so a
//   fade that turns at clear or at black keeps it.
// Whichever it is, the result is the same, pixel for pixel, as a full
// redraw: every drawing call is one whose pixels do not depend on the clip
// (SdlDrawing.h). Fading canvas groups are composed as one picture
// (GroupCompositor.h). Drawing a frame allocates nothing once glyphs,
// layouts and the lists' storage are made.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/PixelPages.h"
#include "engine/render/RenderTarget.h"
#include "engine/text/GlyphCache.h"
#include "engine/ui/DamageTracker.h"
#include "engine/ui/DisplayList.h"
#include "engine/ui/DisplayListBuilder.h"
#include "engine/ui/FadeLayer.h"
#include "engine/ui/GroupCompositor.h"
#include "engine/ui/SdlDrawing.h"
#include "engine/ui/Widgets.h"

#include <SDL_rect.h>

struct SDL_Texture;

namespace engine {

struct Sprite;

class FrameLoop;
class FrameCapture;
class RichTextLabel;

class UiRenderer {
public:
    UiRenderer(FrameLoop& loop, RenderTarget& target, FontLibrary& fonts, FrameCapture* capture = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws the whole frame into the target without presenting.
    void DrawFrame();
    // Draws what changed since the last drawn frame (everything when the
    // target does not keep its picture or a full redraw is due) without
    // presenting; false when nothing changed and nothing was drawn.
    bool DrawChanges();
    // What the render stage does: draws and presents when needed.
    void RenderIfNeeded();
    // The next drawn frame draws and presents the whole target.
    void RequestFullRedraw();
    // Off: every drawn frame is drawn in full (tests compare the two).
    void SetDrawsChangesOnly(bool changesOnly) { _changesOnly = changesOnly; }
    // Off: fades to black are blended as plain rectangles, and translucent
    // plain rectangles are filled by SDL (tests compare).
    void SetMultipliesFades(bool multiplies)
    {
        _multipliesFades = multiplies;
        _drawing.SetMultipliesFades(multiplies);
    }
    // The regions the last drawn frame drew (output pixels); one region, the
    // whole target, after a full redraw.
    const std::vector<SDL_Rect>& DrawnRegions() const { return _regions; }
    bool LastFrameWasFull() const { return _lastFull; }
    // Whether the last drawn frame was a fade frame drawn from the layer
    // under the cover, and the bytes that layer holds now (0: none).
    bool LastFrameWasFade() const { return _lastFade; }
    std::size_t FadeLayerBytes() const { return _fade.Bytes(); }
    // Bytes of the offscreen pictures of fading groups and what they read back.
    std::size_t CompositeLayerBytes() const { return _compositor.Bytes(); }
    std::size_t StretchedBytes() const { return _drawing.Stretched().Bytes(); }
    // Frees the offscreen pictures kept for the next frames (fading groups'
    // layers and what they read back, stretched copies): after a screen has
    // gone, they are made again when next needed.
    void ReleaseOffscreenPictures();

    std::uint64_t DrawnFrames() const { return _drawnFrames; }
    // Frames asked to draw in which a large picture from a sprite source (a
    // quarter of the canvas or more: a background, a portrait) appeared,
    // changed or changed its tint (a cross-fade), or a cover over a quarter
    // of the canvas or more changed (a fade through black), so far.
    std::uint64_t PictureChangeFrames() const { return _pictureChangeFrames; }
    FontLibrary& Fonts() { return _fonts; }
    // Output pixels per canvas pixel, as the next frame will be drawn.
    float CanvasScale() const { return _target.Viewport().Scale; }
    // Images, labels and lights drawn in the last frame (culled ones are not).
    std::size_t DrawnItems() const { return _drawnItems; }
    // What the last drawn frame drew (empty before the first).
    const std::vector<DisplayItem>& LastDrawnList() const { return _previous; }
    GlyphCache& Glyphs() { return _glyphs; }
    const GlyphCache& Glyphs() const { return _glyphs; }
    RenderTarget& Target() { return _target; }
    // Called after each present (the application times its first frame).
    void SetPresentedCallback(std::function<void()> callback) { _presented = std::move(callback); }

private:
    using Item = DisplayItem;
    // How a frame is drawn: not at all (nothing changed), whole, region by
    // region, or from the fade layer under a fading cover.
    enum class FrameDrawing : std::uint8_t { Nothing, Whole, Regions, Fade };
    // A frame's use of the fade layer.
    struct FadeFrame {
        // The layer is had and brought up to date this frame.
        bool LayerInUse = false;
        // The full-canvas cover is new or changed since the last frame.
        bool CoverChanged = false;
        // The frame is drawn from the layer (FrameDrawing::Fade).
        bool Fading = false;
    };
    // Finds the full-canvas cover, says whether it changed, and gets the
    // layer ready: what changed under the cover goes to _fadeDamage.
    FadeFrame PrepareFade(bool buildsOnPicture);
    // `comparable`: the last drawn frame's list says what is on the
    // target; `buildsOnPicture`: and the target kept it.
    FrameDrawing ChooseDrawing(bool comparable, bool buildsOnPicture, const FadeFrame& fade);
    void Draw(FrameDrawing drawing, const FadeFrame& fade);
    // Whether the items listed show a picture change against the last drawn
    // frame's (see PictureChangeFrames).
    bool ShowsPictureChange() const;
    // [Drawing]
    void DrawRegion(const SDL_Rect& region);
    // The items from `begin` to `end` (a range that opens and closes its
    // groups) clipped to `region`; the group opening at `composedWhole` is
    // composed whole (see DrawGroupOverBackdrop).
    void DrawRange(const SDL_Rect& region, std::size_t begin, std::size_t end,
                   std::size_t composedWhole = static_cast<std::size_t>(-1));
    // [Fading]
    // The full-canvas cover the fade layer may lie under, or npos.
    std::size_t FindFadeCover() const;
    // Copies what is drawn in `area` into the layer.
    void CaptureFadeLayer(const SDL_Rect& area);
    // The frame of a fading cover: the layer brought up to date where
    // _fadeDamage says, the canvas written from it darkened, and what lies
    // over the cover drawn again.
    void DrawFade();
    static bool Hides(const Item& item, const SDL_Rect& region);
    void DrawItem(const Item& item, const SDL_Rect& clip);
    // A fading group drawn straight onto a software target whose first item
    // is a plain box under all the rest, over the group's `area` (a dialog's
    // backdrop): away from what the rest touches, the group is that box
    // blended over what lies there, then the group's alpha, and only what
    // the rest touches is composed. The same pixels as composing the whole
    // area, without keeping it aside (a card fading in over the whole
    // screen: 8 MB at 1080 x 1920). The index after the group's end, or 0
    // when the group is not such a one.
    std::size_t DrawGroupOverBackdrop(const SDL_Rect& area, std::size_t begin);
    // The colour of a plain box covering the whole of `area`, as the box's
    // own drawing takes it (nothing for another kind of item).
    std::optional<Rgba> BackdropColor(const Item& item, const SDL_Rect& area) const;

    FrameLoop& _loop;
    RenderTarget& _target;
    FontLibrary& _fonts;
    FrameCapture* _capture;
    GlyphCache _glyphs;
    CanvasViewport _viewport;
    SDL_Rect _canvasArea{};
    std::vector<Item> _items;
    std::vector<Item> _previous;
    PixelSize _previousOutput;
    bool _hasPrevious = false;
    // Damage, merged into the regions to draw.
    DamageTracker _damage;
    std::vector<SDL_Rect> _regions;
    bool _changesOnly = true;
    bool _multipliesFades = true;
    bool _fullRedrawDue = true;
    bool _lastFull = true;
    bool _lastFade = false;
    FadeLayer _fade;
    // This frame: the fade cover's index in _items (npos: none), whether
    // drawn regions are copied into the layer at it, and where the layer
    // must be drawn again.
    std::size_t _fadeCover = 0;
    bool _capturesFade = false;
    std::vector<SDL_Rect> _fadeDamage;
    std::vector<SDL_Rect> _overCover;
    // Draws the items, and holds the clip and the composition's shift.
    SdlDrawing _drawing;
    GroupCompositor _compositor;
    DisplayListBuilder _lister;
    std::uint64_t _glyphClockMark = 0;
    std::uint64_t _drawnFrames = 0;
    std::uint64_t _pictureChangeFrames = 0;
    // Frame time at which a picture was first left out, while one is (or -1).
    double _pendingSince = -1;
    std::size_t _drawnItems = 0;
    std::function<void()> _presented;
    int _stageCallback = 0;
};

}  // namespace engine

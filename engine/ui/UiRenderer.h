#pragma once
// Drawing the canvases into a render target, and finding what a click hits.
//
// The UI renderer takes the frame loop's render stage. It draws a frame only
// when something asked for one: a redraw request (every visible setter,
// tween helper, scene load and instantiation makes one, and so does the
// scene layer whenever an object or component appears, is switched on or
// off, or is destroyed), a window event, or a pending screen capture.
// Otherwise the render stage returns at once and nothing is presented, so a
// still scene costs next to nothing.
//
// A drawn frame: the whole target is cleared black (the letterbox), the
// canvas area is filled with the main camera's background colour and
// clipped to, then the active canvases draw in order (Widgets.h), each
// object scaled from canvas pixels by the viewport. Drawing a frame
// allocates nothing once glyphs and layouts are made: the canvas list and
// the tree walk reuse their storage.
//
// Each object is drawn through its frame (Widgets.h): upright ones with
// SDL's rectangle copies, turned or sheared ones with SDL_RenderGeometry.
// A RectMask narrows SDL's clip rectangle for its subtree; an image, label
// or light whose bounds miss the clip is skipped without touching SDL
// (DrawnItems counts what was drawn), so a scrolled list draws only its
// visible rows.
//
// Picking walks the same tree in reverse: the topmost active, enabled image
// that receives clicks and contains the point (through the inverse of its
// frame), never inside a canvas group that passes no clicks nor outside an
// enclosing mask.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/RenderTarget.h"
#include "engine/text/GlyphCache.h"
#include "engine/ui/Widgets.h"

#include <SDL_rect.h>

struct SDL_Texture;

namespace engine {

class FrameLoop;
class FrameCapture;
class RichTextLabel;

// The image that takes a click at `canvasPoint`, or null.
Image* PickClickTarget(Vector2 canvasPoint);

class UiRenderer {
public:
    UiRenderer(FrameLoop& loop, RenderTarget& target, FontLibrary& fonts, FrameCapture* capture = nullptr);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws the canvases into the target without presenting.
    void DrawFrame();
    // What the render stage does: draws and presents when needed.
    void RenderIfNeeded();

    // The renderer of the running program (the last one made), or null.
    static UiRenderer* TryCurrent();

    std::uint64_t DrawnFrames() const { return _drawnFrames; }
    FontLibrary& Fonts() { return _fonts; }
    // Output pixels per canvas pixel, as the next frame will be drawn.
    float CanvasScale() const { return _target.Viewport().Scale; }
    // Images, labels and lights drawn in the last frame (culled ones are not).
    std::size_t DrawnItems() const { return _drawnItems; }
    GlyphCache& Glyphs() { return _glyphs; }
    RenderTarget& Target() { return _target; }
    // Called after each present (the application times its first frame).
    void SetPresentedCallback(std::function<void()> callback) { _presented = std::move(callback); }

private:
    void DrawObject(const GameObject& object, const UiFrame& parent, float alpha);
    // The object's drawables, then its children.
    void DrawContents(const GameObject& object, const UiFrame& frame, float alpha);
    // Drawables in the subtree, counting no further than `limit`.
    static int CountDrawables(const GameObject& object, int limit);
    // Group composition: drawing goes to an offscreen copy of the clip's
    // area until EndComposite blends it back at `alpha`. False (and nothing
    // changed) when the renderer cannot draw offscreen.
    bool BeginComposite();
    void EndComposite(float alpha);
    // Canvas pixels to output pixels.
    Affine2D ViewportMap() const;
    static SDL_Rect ScreenBounds(const Affine2D& toScreen, Vector2 size);
    // Whether the rectangle reaches into the current clip.
    bool IsOnScreen(const Affine2D& toScreen, Vector2 size) const;
    // A textured (or, without texture, plain) quad over the frame's rectangle.
    void DrawQuad(SDL_Texture* texture, const Affine2D& toScreen, Vector2 size, Color color);
    void DrawImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha);
    void DrawSlices(const Image& image, const Affine2D& toScreen, Vector2 size, Color color);
    void DrawLight(const Light2D& light, const Affine2D& toScreen, Vector2 size, float alpha);
    void DrawLabel(RichTextLabel& label, const Affine2D& toScreen, Vector2 size, float alpha);
    SDL_Texture* GlowTexture();

    FrameLoop& _loop;
    RenderTarget& _target;
    FontLibrary& _fonts;
    FrameCapture* _capture;
    GlyphCache _glyphs;
    CanvasViewport _viewport;
    std::vector<Canvas*> _canvases;
    // The clip in force while the tree is drawn, in the current target's pixels.
    SDL_Rect _clip{};
    // Output pixels to the current target's (non-zero inside a composition).
    Vector2 _shift;
    struct Layer {
        SDL_Texture* Texture = nullptr;
        PixelSize Size;
    };
    struct Composite {
        SDL_Texture* Previous = nullptr;
        SDL_Rect Region{};
        Vector2 Shift;
    };
    // One offscreen picture per nesting depth, kept between frames.
    std::vector<Layer> _layers;
    std::vector<Composite> _composites;
    std::vector<std::uint32_t> _readback;
    std::uint64_t _drawnFrames = 0;
    std::size_t _drawnItems = 0;
    SDL_Texture* _glow = nullptr;
    std::function<void()> _presented;
    int _stageCallback = 0;
};

}  // namespace engine

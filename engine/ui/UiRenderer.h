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
// Picking walks the same tree in reverse: the topmost active, enabled image
// that receives clicks and contains the point, never inside a canvas group
// that passes no clicks.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/render/RenderTarget.h"
#include "engine/text/GlyphCache.h"
#include "engine/ui/Widgets.h"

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

    std::uint64_t DrawnFrames() const { return _drawnFrames; }
    GlyphCache& Glyphs() { return _glyphs; }
    RenderTarget& Target() { return _target; }
    // Called after each present (the application times its first frame).
    void SetPresentedCallback(std::function<void()> callback) { _presented = std::move(callback); }

private:
    void DrawObject(const GameObject& object, const UiFrame& parent, float alpha);
    // Canvas pixels to output pixels.
    Affine2D ViewportMap() const;
    // A textured (or, without texture, plain) quad over the frame's rectangle.
    void DrawQuad(SDL_Texture* texture, const Affine2D& toScreen, Vector2 size, Color color);
    void DrawImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha);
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
    std::uint64_t _drawnFrames = 0;
    SDL_Texture* _glow = nullptr;
    std::function<void()> _presented;
    int _stageCallback = 0;
};

}  // namespace engine

#pragma once
// Where frames are drawn: a window or an offscreen picture.
//
// The game is laid out on a reference canvas of 1080 x 1920 canvas pixels,
// held upright like a phone. Whatever the target's size, the canvas is
// scaled uniformly to fit it and centred; the bands left over above and
// below (or left and right) are the letterbox, drawn black. CanvasViewport
// is that mapping, computed from the target's output size each time it is
// asked for, so a resized window needs no notification.
//
// Three targets behind one interface:
// - HardwareWindow: a desktop window with SDL's accelerated renderer.
// - SoftwareWindow: a desktop window drawn by SDL's software renderer onto
//   the window surface, with SDL_HINT_FRAMEBUFFER_ACCELERATION "0" so no
//   OpenGL is loaded at all. (The renderer is SDL's software renderer of
//   the window, which draws on the window surface as one made with
//   SDL_CreateSoftwareRenderer would, and follows the surface when the
//   window is resized.)
// - Automatic (a request, never a target's backend): the GPU window when
//   a real GPU driver is there, the software window otherwise. A software
//   OpenGL driver (llvmpipe, softpipe, swrast) counts as none: it is slower
//   than SDL's own software path. On Linux a machine without /dev/dri, a
//   display without a GPU (the offscreen or dummy video driver) or
//   LIBGL_ALWAYS_SOFTWARE takes the software window without trying GL;
//   otherwise the accelerated renderer is made and its GL renderer string
//   read. The choice and its reason are logged once ("Renderer: ...").
// - Offscreen: the software renderer drawing into an SDL_Surface in memory;
//   it needs no video subsystem and no display, and since it is the same
//   rasteriser as SoftwareWindow it produces the same pixels.
//
// Windows are resizable (540 x 960 by default) and toggle fullscreen
// (desktop fullscreen, so the mode never changes). Frame-loop thread only;
// the target owns its renderer, and everything made with that renderer
// (glyph caches, sprite textures) must be destroyed before the target.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace engine {

inline constexpr float ReferenceCanvasWidth = 1080;
inline constexpr float ReferenceCanvasHeight = 1920;

enum class RenderBackend { HardwareWindow, SoftwareWindow, Offscreen, Automatic };
enum class WindowMode { Windowed, Fullscreen };

struct PixelSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(PixelSize, PixelSize) = default;
};

// The canvas as it lands on the target: output pixel = Offset + canvas × Scale.
//
// On a target taller than 9:16 (a tall phone, a window made taller) the
// canvas fills the width and the bands above and below it show more of the
// canvas: Bleed canvas pixels above y = 0 and as many below y = 1920, up to
// a screen of 9:21 (MaxBleed); only what is taller still stays black. The
// interface decides what fills the bands (engine/ui/Widgets.h, UiFrame).
struct CanvasViewport {
    float Scale = 1;
    Vector2 Offset;
    PixelSize Output;
    float Bleed = 0;

    // The most a screen shows above the canvas (and below): a 9:21 screen.
    static constexpr float MaxBleed = (ReferenceCanvasWidth * 21 / 9 - ReferenceCanvasHeight) / 2;

    static CanvasViewport Fit(PixelSize output);
    Vector2 CanvasToOutput(Vector2 canvas) const { return Offset + canvas * Scale; }
    Vector2 OutputToCanvas(Vector2 output) const
    {
        return {(output.X - Offset.X) / Scale, (output.Y - Offset.Y) / Scale};
    }
    // The area drawn on the target, in whole output pixels: the canvas and
    // the bands it bleeds into.
    int Left() const;
    int Top() const;
    int Right() const;
    int Bottom() const;
};

struct RenderTargetOptions {
    RenderBackend Backend = RenderBackend::Automatic;
    // The window's size in screen coordinates, or the offscreen picture's.
    PixelSize Size{540, 960};
    std::string Title;
    WindowMode Mode = WindowMode::Windowed;
};

// Pixels read back from a target, 0xAARRGGBB, row by row.
struct PixelBuffer {
    PixelSize Size;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Size.Width + x]; }
};

class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    RenderBackend Backend() const { return _backend; }
    SDL_Renderer* Renderer() const { return _renderer; }
    // The window, or null for an offscreen target.
    virtual SDL_Window* Window() const { return nullptr; }
    // Drawable size in pixels (larger than the window on a high-density screen).
    PixelSize OutputSize() const;
    CanvasViewport Viewport() const { return CanvasViewport::Fit(OutputSize()); }

    // Shows what has been drawn since the last present.
    virtual void Present() = 0;
    // Shows only these regions (output pixels) of what is drawn; the rest of
    // the screen keeps what it shows. A GPU window shows everything.
    virtual void PresentRegions(const SDL_Rect* regions, int count)
    {
        (void)regions;
        (void)count;
        Present();
    }
    // Whether what is drawn stays in the target from frame to frame (the
    // software targets: the window surface or the picture in memory), so a
    // frame may draw again only what changed. A GPU window's back buffer
    // is undefined after a present.
    bool KeepsPicture() const { return _backend != RenderBackend::HardwareWindow; }
    // The surface the software renderer draws on, or null (GPU). Flush the
    // renderer (SDL_RenderFlush) before touching its pixels.
    virtual SDL_Surface* Surface() const { return nullptr; }
    virtual void SetWindowMode(WindowMode) {}
    virtual WindowMode CurrentWindowMode() const { return WindowMode::Windowed; }
    void ToggleFullscreen()
    {
        SetWindowMode(CurrentWindowMode() == WindowMode::Fullscreen ? WindowMode::Windowed : WindowMode::Fullscreen);
    }
    // A window coordinate (mouse events) to an output pixel.
    virtual Vector2 WindowToOutput(Vector2 window) const { return window; }
    // A finger position (0..1 across the window) to an output pixel.
    Vector2 NormalisedToOutput(Vector2 normalised) const;

    // Reads back what has been drawn and not yet presented into `buffer`,
    // reusing its storage. Returns false (and logs) on failure.
    bool ReadPixels(PixelBuffer& buffer) const;
    PixelBuffer ReadPixels() const;

protected:
    RenderTarget(RenderBackend backend)
        : _backend(backend)
    {
    }
    RenderBackend _backend;
    SDL_Renderer* _renderer = nullptr;
};

// Whether an OpenGL renderer string names a software rasteriser.
bool IsSoftwareGlRenderer(std::string_view glRenderer);

// Throws std::runtime_error with SDL's reason when the target cannot be made.
// For the window targets the SDL video subsystem must be initialised.
std::unique_ptr<RenderTarget> CreateRenderTarget(const RenderTargetOptions& options);

// PNG bytes of the pixels (opaque: alpha is written as 255).
std::string EncodePng(const PixelBuffer& pixels);
// Writes the PNG atomically (see engine/storage/Files.h); throws
// std::runtime_error naming the file on failure.
void SavePng(const PixelBuffer& pixels, const std::filesystem::path& file);
// Reads a PNG or JPEG file into 0xAARRGGBB pixels; throws naming the file.
PixelBuffer LoadPicture(const std::filesystem::path& file);

}  // namespace engine

#include "engine/render/RenderTarget.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/storage/Files.h"

namespace engine {

CanvasViewport CanvasViewport::Fit(PixelSize output)
{
    CanvasViewport viewport;
    viewport.Output = output;
    if (output.Width <= 0 || output.Height <= 0) {
        viewport.Scale = 0.0001f;
        return viewport;
    }
    viewport.Scale = std::min(static_cast<float>(output.Width) / ReferenceCanvasWidth,
                              static_cast<float>(output.Height) / ReferenceCanvasHeight);
    viewport.Offset = {(static_cast<float>(output.Width) - ReferenceCanvasWidth * viewport.Scale) / 2,
                       (static_cast<float>(output.Height) - ReferenceCanvasHeight * viewport.Scale) / 2};
    viewport.Bleed = std::clamp(viewport.Offset.Y / viewport.Scale, 0.0f, CanvasViewport::MaxBleed);
    // Less than a pixel of band is no band.
    if (viewport.Offset.Y < 1) {
        viewport.Bleed = 0;
    }
    return viewport;
}

int CanvasViewport::Left() const { return static_cast<int>(std::lround(Offset.X)); }
int CanvasViewport::Top() const { return static_cast<int>(std::lround(Offset.Y - Bleed * Scale)); }
int CanvasViewport::Right() const { return static_cast<int>(std::lround(Offset.X + ReferenceCanvasWidth * Scale)); }
int CanvasViewport::Bottom() const
{
    return static_cast<int>(std::lround(Offset.Y + (ReferenceCanvasHeight + Bleed) * Scale));
}

PixelSize RenderTarget::OutputSize() const
{
    PixelSize size;
    SDL_GetRendererOutputSize(_renderer, &size.Width, &size.Height);
    return size;
}

Vector2 RenderTarget::NormalisedToOutput(Vector2 normalised) const
{
    PixelSize size = OutputSize();
    return {normalised.X * static_cast<float>(size.Width), normalised.Y * static_cast<float>(size.Height)};
}

// The buffer is resized, not replaced, so a caller that passes the same one again reuses its
// memory. After a false return its size is set, but its pixels are not a usable picture.
bool RenderTarget::ReadPixels(PixelBuffer& buffer) const
{
    buffer.Size = OutputSize();
    buffer.Pixels.resize(static_cast<std::size_t>(buffer.Size.Width) * static_cast<std::size_t>(buffer.Size.Height));
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buffer.Pixels.data(),
                             buffer.Size.Width * 4) != 0) {
        Log::Error(std::string("Reading the frame back failed: ") + SDL_GetError());
        return false;
    }
    return true;
}

// A failed read shows only in the log; the buffer returned still has the output's size.
PixelBuffer RenderTarget::ReadPixels() const
{
    PixelBuffer buffer;
    ReadPixels(buffer);
    return buffer;
}

namespace {

// Adds SDL's last error text. The runtime_error is what makes an automatic WindowTarget fall back
// to software.
[[noreturn]] void ThrowSdl(const std::string& what)
{
    throw std::runtime_error(what + ": " + SDL_GetError());
}

// Why no GPU is worth trying on this machine, or empty when one may be.
std::string NoGpuReason()
{
    // Null while SDL's video part is not running; the name test is then skipped.
    const char* video = SDL_GetCurrentVideoDriver();
    if (video != nullptr && (std::string_view(video) == "offscreen" || std::string_view(video) == "dummy")) {
        return std::string("the ") + video + " video driver has no GPU";
    }
    // Unset, empty and "0" leave the GPU in play; any other value rules it out.
    if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE"); forced != nullptr && *forced != '\0' &&
                                                                  std::string_view(forced) != "0") {
        return "LIBGL_ALWAYS_SOFTWARE is set";
    }
#if defined(__linux__) && !defined(__ANDROID__)
    // With an error code a failing lookup counts as "not there" instead of throwing.
    std::error_code error;
    if (!std::filesystem::exists("/dev/dri", error)) {
        return "no GPU device (/dev/dri)";
    }
#endif
    return {};
}

// The GL renderer string of the renderer's current context, or empty.
std::string GlRendererName()
{
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so nothing here links to OpenGL directly. The answer belongs to the
    // current context, so the renderer must have been created before.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const unsigned char* name = getString != nullptr ? getString(GlRenderer) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// A window with either a GPU or a software renderer. Open may run twice during construction, with
// Close in between, and it leaves both pointers null when it throws.
class WindowTarget final : public RenderTarget {
public:
    // An automatic choice starts out as software; _backend becomes hardware only for the GPU
    // attempt below.
    explicit WindowTarget(const RenderTargetOptions& options)
        : RenderTarget(options.Backend == RenderBackend::HardwareWindow ? RenderBackend::HardwareWindow
                                                                        : RenderBackend::SoftwareWindow)
    {
        std::string reason;
        // An empty reason means the GPU is still in the running. Whatever fills it leads to the
        // software renderer and ends up in the log line as the explanation.
        if (options.Backend == RenderBackend::Automatic) {
            reason = NoGpuReason();
            if (reason.empty()) {
                // Set before Open, which reads it to choose the renderer flags.
                _backend = RenderBackend::HardwareWindow;
                try {
                    Open(options);
                } catch (const std::runtime_error& error) {
                    reason = error.what();
                }
            }
            if (reason.empty()) {
                SDL_RendererInfo info{};
                SDL_GetRendererInfo(_renderer, &info);
                // A prefix test, so it also covers the OpenGL ES renderers; with other renderers
                // there is no GL context to ask.
                std::string gl = std::string_view(info.name).rfind("opengl", 0) == 0 ? GlRendererName() : "";
                // SDL's flag alone is not enough: a renderer it calls accelerated may run on an
                // OpenGL driver that draws on the CPU.
                if ((info.flags & SDL_RENDERER_SOFTWARE) == 0 && !IsSoftwareGlRenderer(gl)) {
                    Log::Info(std::string("Renderer: GPU (") + info.name + (gl.empty() ? "" : ", " + gl) + ")");
                    return;
                }
                reason = "the GPU driver is a software one (" + (gl.empty() ? std::string(info.name) : gl) + ")";
                // The next Open overwrites both pointers, so the GPU window and renderer must be
                // gone first.
                Close();
            }
            _backend = RenderBackend::SoftwareWindow;
        } else {
            reason = options.Backend == RenderBackend::HardwareWindow ? "--hardware" : "--software";
        }
        // Not caught: when a requested backend or the software fallback cannot be opened,
        // construction fails.
        Open(options);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(_renderer, &info);
        std::string gl = _backend == RenderBackend::HardwareWindow && std::string_view(info.name).rfind("opengl", 0) == 0
                             ? ", " + GlRendererName()
                             : "";
        Log::Info(std::string("Renderer: ") + (_backend == RenderBackend::HardwareWindow ? "GPU (" : "software (") +
                  info.name + gl + "; " + reason + ")");
    }
    ~WindowTarget() override { Close(); }

    SDL_Window* Window() const override { return _window; }
    void Present() override { SDL_RenderPresent(_renderer); }
    void PresentRegions(const SDL_Rect* regions, int count) override
    {
        // Only the software renderer draws on the window surface, so with a GPU the whole frame is
        // presented.
        if (_backend != RenderBackend::SoftwareWindow) {
            Present();
            return;
        }
        // The software renderer draws on the window surface: push just
        // these rectangles of it to the screen.
        SDL_RenderFlush(_renderer);
        // When the partial update is refused, the whole frame is shown instead.
        if (SDL_UpdateWindowSurfaceRects(_window, regions, count) != 0) {
            SDL_RenderPresent(_renderer);
        }
    }
    SDL_Surface* Surface() const override
    {
        return _backend == RenderBackend::SoftwareWindow ? SDL_GetWindowSurface(_window) : nullptr;
    }
    void SetWindowMode(WindowMode mode) override
    {
        SDL_SetWindowFullscreen(_window, mode == WindowMode::Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    WindowMode CurrentWindowMode() const override
    {
        // The desktop fullscreen flag has more than one bit and includes the plain fullscreen bit,
        // so this is true for both kinds.
        return (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0 ? WindowMode::Fullscreen
                                                                                   : WindowMode::Windowed;
    }
    // On a high-density screen the output has more pixels than the window has units: with a window
    // 800 wide and an output of 1600, x = 100 becomes 200.
    Vector2 WindowToOutput(Vector2 window) const override
    {
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(_window, &windowWidth, &windowHeight);
        PixelSize output = OutputSize();
        // Avoids dividing by zero; the point is then returned unchanged.
        if (windowWidth <= 0 || windowHeight <= 0) {
            return window;
        }
        return {window.X * static_cast<float>(output.Width) / static_cast<float>(windowWidth),
                window.Y * static_cast<float>(output.Height) / static_cast<float>(windowHeight)};
    }

private:
    void Open(const RenderTargetOptions& options)
    {
        bool software = _backend == RenderBackend::SoftwareWindow;
        // Without this the window surface is made through OpenGL even for the
        // software renderer, which costs start-up time and memory.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, software ? "0" : "1");
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.Mode == WindowMode::Fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        _window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.Size.Width, options.Size.Height, flags);
        if (_window == nullptr) {
            ThrowSdl("Opening the window failed");
        }
        // The -1 lets SDL take the first driver that supports the requested flag.
        _renderer = SDL_CreateRenderer(_window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
        if (_renderer == nullptr) {
            // The destructor does not run for a constructor that throws, and an automatic choice
            // calls Open again, so the window must not be left behind.
            SDL_DestroyWindow(_window);
            _window = nullptr;
            ThrowSdl("Creating the renderer failed");
        }
    }
    // The renderer goes before the window it draws on. Clearing the pointers makes a second call
    // harmless.
    void Close()
    {
        if (_renderer != nullptr) {
            SDL_DestroyRenderer(_renderer);
            _renderer = nullptr;
        }
        if (_window != nullptr) {
            SDL_DestroyWindow(_window);
            _window = nullptr;
        }
    }

    SDL_Window* _window = nullptr;
};

// Draws with the software renderer into a surface of its own, without a window. The surface has to
// outlive the renderer, hence the order in the destructor.
class OffscreenTarget final : public RenderTarget {
public:
    explicit OffscreenTarget(const RenderTargetOptions& options)
        : RenderTarget(RenderBackend::Offscreen)
    {
        _surface = SDL_CreateRGBSurfaceWithFormat(0, options.Size.Width, options.Size.Height, 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        if (_surface == nullptr) {
            ThrowSdl("Creating the offscreen surface failed");
        }
        _renderer = SDL_CreateSoftwareRenderer(_surface);
        if (_renderer == nullptr) {
            // Freed by hand because the destructor is not called when the constructor throws.
            SDL_FreeSurface(_surface);
            ThrowSdl("Creating the offscreen renderer failed");
        }
    }
    ~OffscreenTarget() override
    {
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
    }
    // Drawing lands in the surface directly; there is nothing to show.
    void Present() override {}
    SDL_Surface* Surface() const override { return _surface; }

private:
    SDL_Surface* _surface = nullptr;
};

// These callbacks form an SDL stream that writes into a std::string. data1 points to the string,
// which belongs to EncodePng and must outlive the stream.
Sint64 GrowingSize(SDL_RWops* context) { return static_cast<Sint64>(static_cast<std::string*>(context->hidden.unknown.data1)->size()); }
size_t GrowingWrite(SDL_RWops* context, const void* data, size_t size, size_t count)
{
    static_cast<std::string*>(context->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
    // SDL expects the number of items, not bytes; a smaller number would count as a failed write.
    return count;
}
int GrowingClose(SDL_RWops* context)
{
    // Frees the stream object only; the string stays with its owner.
    SDL_FreeRW(context);
    return 0;
}

}  // namespace

// Looks for a known name anywhere in the text, ignoring case, so "llvmpipe (256 bits)" matches. An
// empty name gives false, which lets renderers without OpenGL pass as GPU ones.
bool IsSoftwareGlRenderer(std::string_view glRenderer)
{
    std::string lower(glRenderer);
    // The unsigned char parameter matters: tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (lower.find(software) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Everything except Offscreen, the automatic choice included, is settled by WindowTarget.
std::unique_ptr<RenderTarget> CreateRenderTarget(const RenderTargetOptions& options)
{
    if (options.Backend == RenderBackend::Offscreen) {
        return std::make_unique<OffscreenTarget>(options);
    }
    return std::make_unique<WindowTarget>(options);
}

// The surface borrows the caller's pixels instead of copying them; they are only read, which makes
// the const_cast acceptable. Rows must be packed, Width times 4 bytes each.
std::string EncodePng(const PixelBuffer& pixels)
{
    // An XRGB surface over the buffer: the picture is written opaque.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels.Pixels.data()), pixels.Size.Width, pixels.Size.Height, 32,
        pixels.Size.Width * 4, SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) {
        ThrowSdl("Preparing the picture failed");
    }
    std::string bytes;
    SDL_RWops* output = SDL_AllocRW();
    output->type = SDL_RWOPS_UNKNOWN;
    output->hidden.unknown.data1 = &bytes;
    output->size = GrowingSize;
    // Moves nothing and reports the end of the string, since every write appends.
    output->seek = [](SDL_RWops* context, Sint64, int) { return GrowingSize(context); };
    output->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    output->write = GrowingWrite;
    output->close = GrowingClose;
    // The final 1 makes SDL_image close the stream, which runs GrowingClose; output must not be
    // used afterwards.
    int result = IMG_SavePNG_RW(surface, output, 1);
    // Comes before the check so that the throw below leaks nothing. The borrowed pixels are not
    // freed with it.
    SDL_FreeSurface(surface);
    if (result != 0) {
        ThrowSdl("Encoding the picture failed");
    }
    return bytes;
}

void SavePng(const PixelBuffer& pixels, const std::filesystem::path& file)
{
    // The picture is complete in memory before the file is touched, so a failed encoding leaves an
    // existing file as it was.
    std::string bytes = EncodePng(pixels);
    try {
        WriteFileAtomically(file, bytes);
    } catch (const std::exception& error) {
        throw std::runtime_error("Writing " + file.string() + " failed: " + error.what());
    }
}

PixelBuffer LoadPicture(const std::filesystem::path& file)
{
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (loaded == nullptr) {
        throw std::runtime_error("Reading the picture " + file.string() + " failed: " + IMG_GetError());
    }
    // Brings any picture format to the ARGB layout that ReadPixels delivers.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        ThrowSdl("Converting " + file.string() + " failed");
    }
    PixelBuffer buffer;
    buffer.Size = {converted->w, converted->h};
    buffer.Pixels.resize(static_cast<std::size_t>(converted->w) * static_cast<std::size_t>(converted->h));
    for (int y = 0; y < converted->h; ++y) {
        // The pitch is in bytes and may include padding: a row of 3 pixels with a pitch of 16
        // carries 4 unused bytes. Rows are therefore found by pitch and copied one by one into the
        // packed buffer.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(converted->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * converted->pitch);
        std::copy(row, row + converted->w, buffer.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * converted->w);
    }
    SDL_FreeSurface(converted);
    return buffer;
}

}  // namespace engine

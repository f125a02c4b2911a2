#pragma once
// Test helpers for the interface: a frame loop, a world with one loaded
// scene holding a canvas, an offscreen target, the renderer and input, and
// pixel probes in canvas coordinates.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/core/FrameDriver.h"
#include "engine/core/FrameLoop.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/World.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/Widgets.h"

namespace engine::testing {

struct Rgb {
    int R = 0;
    int G = 0;
    int B = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Green{0, 255, 0};
inline constexpr Rgb Blue{0, 0, 255};

inline Rgb ToRgb(std::uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

inline bool Near(Rgb a, Rgb b, int tolerance = 3)
{
    return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

// The pixels holding every pixel that is not black, as {left, top, right,
// bottom} (right <= left when there is none).
struct InkBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
inline InkBox InkBoxOf(const PixelBuffer& pixels)
{
    InkBox box{pixels.Size.Width, pixels.Size.Height, 0, 0};
    for (int y = 0; y < pixels.Size.Height; ++y) {
        for (int x = 0; x < pixels.Size.Width; ++x) {
            if ((pixels.At(x, y) & 0xFFFFFF) != 0) {
                box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
            }
        }
    }
    return box;
}

// Everything a UI test needs, in destruction-safe order: the target outlives
// the loop and the world, the loop outlives what registers with it.
class UiHarness {
public:
    explicit UiHarness(PixelSize size = {540, 960}, std::unique_ptr<RenderTarget> target = nullptr)
        : _target(target ? std::move(target) : CreateRenderTarget({RenderBackend::Offscreen, size}))
    {
        _world.AttachSystem(&_renderer);
        _world.AttachSystem(&_input);
        _input.SetRenderer(&_renderer);
        _world.RegisterScene("Ui", [](Scene& scene) {
            GameObject& root = scene.CreateObject("Canvas");
            root.AddComponent<Canvas>();
            RectTransform::Require(root).Stretch();
        });
        _world.LoadSceneAsync("Ui", LoadMode::Single);
        _driver.Step();
    }

    ~UiHarness()
    {
        _world.AttachSystem<UiRenderer>(nullptr);
        _world.AttachSystem<InputSystem>(nullptr);
    }
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    RenderTarget& Target() { return *_target; }
    FontLibrary& Fonts() { return _fonts; }
    FrameLoop& Loop() { return _loop; }
    World& GetWorld() { return _world; }
    UiRenderer& Renderer() { return _renderer; }
    InputSystem& Input() { return _input; }
    FrameCapture& Capture() { return _capture; }
    DeterministicDriver& Driver() { return _driver; }
    Scene& UiScene() { return *_world.GetSceneByName("Ui"); }
    GameObject& CanvasObject() { return *UiScene().RootObjects().front(); }

    // A child of `parent` (the canvas by default) with a rectangle in canvas
    // pixels from the top-left corner, y down.
    GameObject& AddBox(std::string name, CanvasRect rect, GameObject* parent = nullptr)
    {
        GameObject& object = (parent ? *parent : CanvasObject()).CreateChild(std::move(name));
        auto& transform = RectTransform::Require(object);
        // Anchor at the parent's top-left corner, pivot at the box's top-left.
        transform.SetAnchors({0, 1}, {0, 1});
        transform.SetPivot({0, 1});
        CanvasRect parentRect = parent ? parent->GetComponent<RectTransform>()->Rect() : ReferenceCanvasRect();
        transform.SetAnchoredPosition({rect.X - parentRect.X, -(rect.Y - parentRect.Y)});
        transform.SetSizeDelta({rect.Width, rect.Height});
        return object;
    }
    Image& AddImage(std::string name, CanvasRect rect, Color color, GameObject* parent = nullptr)
    {
        auto& image = AddBox(std::move(name), rect, parent).AddComponent<Image>();
        image.SetColor(color);
        return image;
    }

    // The pixel at a canvas point, from the last drawn frame.
    Rgb PixelAt(Vector2 canvas)
    {
        _target->ReadPixels(_pixels);
        Vector2 output = _target->Viewport().CanvasToOutput(canvas);
        return ToRgb(_pixels.At(static_cast<int>(output.X), static_cast<int>(output.Y)));
    }
    PixelBuffer& Pixels()
    {
        _target->ReadPixels(_pixels);
        return _pixels;
    }

    // The canvas rectangle holding every pixel that is not black, from the
    // last drawn frame (empty when there is none).
    CanvasRect InkBounds()
    {
        auto [left, top, right, bottom] = InkBoxOf(Pixels());
        if (right <= left) {
            return {};
        }
        CanvasViewport viewport = _target->Viewport();
        Vector2 topLeft = viewport.OutputToCanvas({static_cast<float>(left), static_cast<float>(top)});
        Vector2 bottomRight = viewport.OutputToCanvas({static_cast<float>(right), static_cast<float>(bottom)});
        return {topLeft.X, topLeft.Y, bottomRight.X - topLeft.X, bottomRight.Y - topLeft.Y};
    }

    void Click(Vector2 canvas)
    {
        _input.PointerDown(canvas);
        _input.PointerUp(canvas);
    }

private:
    std::unique_ptr<RenderTarget> _target;
    FontLibrary _fonts{FindGameFonts()};
    FrameLoop _loop;
    World _world{_loop};
    FrameCapture _capture{std::filesystem::temp_directory_path(), *_target, _loop};
    UiRenderer _renderer{_loop, *_target, _fonts, &_capture};
    InputSystem _input{_loop, _target.get()};
    DeterministicDriver _driver{_loop};
    PixelBuffer _pixels;
};

}  // namespace engine::testing

#pragma once
// Input: SDL events become pointer presses, clicks and key states.
//
// The input system takes the frame loop's input stage (the first of the
// frame). There it drains SDL's event queue and turns what it finds into:
// - pointer down and up in canvas pixels (Widgets.h), from the left mouse
//   button and from fingers. A finger's synthetic mouse events (and a
//   mouse's synthetic finger events) are ignored, so one touch is one press.
//   Only the first finger down is followed until it lifts.
// - a click: the image that takes the press (PickClickTarget) is held while
//   the pointer is down, its Button shows the pressed tint; when the pointer
//   comes up over the same image, the image's pointer-click stream yields,
//   then its Button's click stream (if interactable). Coming up elsewhere
//   cancels the press. A pressed image that is destroyed meanwhile is
//   dropped, never touched.
// - keys: IsKeyHeld, and WasKeyPressed for keys that went down this frame.
// - window events: a resize or exposure asks for a redraw; a close asks the
//   application to quit; F11 toggles fullscreen through a callback.
//
// Tests drive it either by pushing SDL events (SDL_PushEvent works on every
// video driver) or by calling PointerDown/PointerUp/KeyDown directly.

#include <SDL_keycode.h>

#include <functional>
#include <unordered_set>

#include "engine/core/Cancellation.h"
#include "engine/core/Math.h"

union SDL_Event;

namespace engine {

class FrameLoop;
class RenderTarget;
class Image;

class InputSystem {
public:
    // Without a target, pointer events are taken to be canvas pixels already.
    InputSystem(FrameLoop& loop, RenderTarget* target);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Drains SDL's queue (the input stage calls this).
    void PollEvents();
    void HandleEvent(const SDL_Event& event);

    void PointerDown(Vector2 canvasPoint);
    void PointerUp(Vector2 canvasPoint);
    void KeyDown(SDL_Keycode key);
    void KeyUp(SDL_Keycode key);

    bool IsKeyHeld(SDL_Keycode key) const { return _held.contains(key); }
    bool WasKeyPressed(SDL_Keycode key) const { return _pressedThisFrame.contains(key); }
    bool IsPointerDown() const { return _pointerDown; }
    bool QuitRequested() const { return _quitRequested; }
    void SetFullscreenToggle(std::function<void()> toggle) { _toggleFullscreen = std::move(toggle); }

    // Where a window coordinate (mouse) lands on the canvas.
    Vector2 WindowToCanvas(Vector2 window) const;

private:
    void BeginFrame();
    Image* PressedImage() const;
    void ReleasePress();

    FrameLoop& _loop;
    RenderTarget* _target;
    int _stageCallback = 0;
    bool _pointerDown = false;
    std::int64_t _fingerId = 0;
    bool _followingFinger = false;
    Image* _pressed = nullptr;
    CancellationToken _pressedToken;
    std::unordered_set<SDL_Keycode> _held;
    std::unordered_set<SDL_Keycode> _pressedThisFrame;
    std::function<void()> _toggleFullscreen;
    bool _quitRequested = false;
};

}  // namespace engine

#pragma once
// Input: SDL events become pointer presses, clicks, drags, wheel turns and
// key events.
//
// The input system takes the frame loop's input stage (the first of the
// frame). There it takes a bounded number of SDL's queued events (PollEvents)
// and turns what it finds into:
// - pointer down, move and up in canvas pixels (Widgets.h), from the mouse
//   and from fingers, each also published on a stream (OnPointerDown/Move/
//   UpAsObservable, PointerEvents.h). A finger's synthetic mouse events (and
//   a mouse's synthetic finger events) are ignored, so one touch is one
//   press. Only the first finger down is followed until it lifts; a finger
//   is the left button.
// - a click: the image that takes the press (PickClickTarget) is held while
//   the pointer is down, its pointer-down stream yields and its Button shows
//   the pressed tint; when the pointer comes up over the same image, the
//   image's pointer-click stream yields, then its Button's click stream (if
//   interactable). Coming up elsewhere cancels the press. A pressed image
//   that is destroyed meanwhile is dropped, never touched.
// - a drag (PointerEvents.h): moving DragThreshold canvas pixels with the
//   pointer down turns the press into a drag of the nearest DragHandler at
//   or above the pressed image; the press is cancelled, so no click follows.
// - press-and-hold: the pointer held on an image for HoldSeconds (unscaled
//   frame time, checked every input stage) without a drag yields the image's
//   long-press stream, once per press.
// - the right mouse button: down and up on the same image yields its
//   right-click stream; it never presses buttons.
// - the wheel: OnWheelAsObservable, and the nearest WheelHandler above the
//   image under the pointer.
// - keys: IsKeyHeld, WasKeyPressed for keys that went down this frame, and
//   every key event (repeats included) on OnKeyAsObservable. The phone's
//   back key (SDL's AC_BACK) and, on a desktop, Escape also yield
//   OnBackAsObservable, once per press.
// - window events: a resize or exposure asks for a redraw; a close asks the
//   application to quit; minimising (or hiding) the window sets
//   IsWindowMinimized until it is restored; F11 toggles fullscreen through
//   a callback.
//
// An image inside a canvas group with alpha 0 (or with BlocksClicks off)
// takes nothing: clicks, drags and the wheel go through to what lies below.
// Handlers run inside the input stage, synchronously, in the order above.
//
// The program attaches it to its world (World::AttachSystem), where a
// scroll view finds it; screens that listen to keys or to the back key take
// it from the game's services. The renderer it is given (SetRenderer) draws
// and shows the whole frame again when the window was exposed or resized.
//
// Tests drive it either by pushing SDL events (SDL_PushEvent works on every
// video driver) or by calling PointerDown/PointerMove/PointerUp/Wheel/
// KeyDown directly.

#include <SDL_keycode.h>

#include <functional>
#include <unordered_set>

#include "engine/core/Cancellation.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Stream.h"
#include "engine/ui/Picking.h"
#include "engine/ui/PointerEvents.h"

union SDL_Event;

namespace engine {

class FrameLoop;
class RenderTarget;
class Image;
class Component;
class UiRenderer;

class InputSystem {
public:
    // Without a target, pointer events are taken to be canvas pixels already.
    InputSystem(FrameLoop& loop, RenderTarget* target);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Takes at most MaxEventsPerFrame events from SDL's queue, a run of
    // moves of one pointer handled as its last (the input stage calls this).
    // A flood of input is thus spread over frames that still end, draw and
    // answer, rather than holding one frame until the queue is empty.
    void PollEvents();
    static constexpr int MaxEventsPerFrame = 128;
    void HandleEvent(const SDL_Event& event);

    // Canvas pixels moved before a press becomes a drag.
    static constexpr float DefaultDragThreshold = 24;
    // Seconds a press is held still before it is a long press.
    static constexpr double DefaultHoldSeconds = 0.5;

    // The renderer asked for a whole frame when what the window showed may
    // be gone; without one, a plain redraw is asked for.
    void SetRenderer(UiRenderer* renderer) { _renderer = renderer; }

    void PointerDown(Vector2 canvasPoint, PointerButton button = PointerButton::Left);
    void PointerMove(Vector2 canvasPoint);
    void PointerUp(Vector2 canvasPoint, PointerButton button = PointerButton::Left);
    // `amount` in notches: y > 0 away from the player.
    void Wheel(Vector2 amount);
    void KeyDown(SDL_Keycode key);
    void KeyUp(SDL_Keycode key);

    bool IsKeyHeld(SDL_Keycode key) const { return _held.contains(key); }
    bool WasKeyPressed(SDL_Keycode key) const { return _pressedThisFrame.contains(key); }
    bool IsPointerDown() const { return _pointerDown; }
    bool IsDragging() const { return _dragging; }
    Vector2 PointerPosition() const { return _position; }
    float DragThreshold() const { return _dragThreshold; }
    void SetDragThreshold(float pixels) { _dragThreshold = pixels; }
    double HoldSeconds() const { return _holdSeconds; }
    void SetHoldSeconds(double seconds) { _holdSeconds = seconds; }

    Observable<PointerEvent> OnPointerDownAsObservable() const { return _downs.AsObservable(); }
    Observable<PointerEvent> OnPointerMoveAsObservable() const { return _moves.AsObservable(); }
    Observable<PointerEvent> OnPointerUpAsObservable() const { return _ups.AsObservable(); }
    Observable<WheelEvent> OnWheelAsObservable() const { return _wheels.AsObservable(); }
    Observable<KeyEvent> OnKeyAsObservable() const { return _keys.AsObservable(); }
    Observable<Unit> OnBackAsObservable() const { return _backs.AsObservable(); }
    bool QuitRequested() const { return _quitRequested; }
    // Whether the window is minimised (or hidden) now.
    bool IsWindowMinimized() const { return _windowMinimized; }
    void SetFullscreenToggle(std::function<void()> toggle) { _toggleFullscreen = std::move(toggle); }

    // Where a window coordinate (mouse) lands on the canvas.
    Vector2 WindowToCanvas(Vector2 window) const;
    // Canvas pixels the screen shows above and below the canvas (a tall screen).
    float Bleed() const;

private:
    // The whole screen drawn and shown again (what the window showed may be
    // gone), or a plain redraw when no renderer is given.
    void RequestFullRedraw();
    void BeginFrame();
    void CheckHold();
    void ReleasePress();
    PointerEvent MakeEvent(Vector2 position, PointerButton button);
    void EndDrag(const PointerEvent& event);

    FrameLoop& _loop;
    UiRenderer* _renderer = nullptr;
    RenderTarget* _target;
    int _stageCallback = 0;
    int _dueProbe = 0;
    bool _pointerDown = false;
    std::int64_t _fingerId = 0;
    bool _followingFinger = false;
    Vector2 _position;
    Vector2 _pressPosition;
    double _pressTime = 0;
    bool _holdFired = false;
    bool _holdConsumesClick = false;
    bool _dragging = false;
    float _dragThreshold = DefaultDragThreshold;
    double _holdSeconds = DefaultHoldSeconds;
    // Kept across frames: null once the target is destroyed.
    Ref<Image> _pressed;
    Ref<Image> _rightPressed;
    Ref<Component> _drag;
    DragHandler* _dragHandler = nullptr;
    Subject<PointerEvent> _downs;
    Subject<PointerEvent> _moves;
    Subject<PointerEvent> _ups;
    Subject<WheelEvent> _wheels;
    Subject<KeyEvent> _keys;
    Subject<Unit> _backs;
    std::unordered_set<SDL_Keycode> _held;
    std::unordered_set<SDL_Keycode> _pressedThisFrame;
    std::function<void()> _toggleFullscreen;
    bool _quitRequested = false;
    bool _windowMinimized = false;
};

}  // namespace engine

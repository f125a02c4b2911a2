#include "engine/ui/InputSystem.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/FrameLoop.h"
#include "engine/render/RenderTarget.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/Widgets.h"

namespace engine {

namespace {

bool IsBackKey(SDL_Keycode key) { return key == SDLK_AC_BACK || key == SDLK_ESCAPE; }

// The nearest enabled component at or above `object` that implements Handler.
template <class Handler>
Component* FindHandler(GameObject* object)
{
    // An inactive or destroyed object is passed over, but the search goes on with its parents.
    for (; object != nullptr; object = object->Parent()) {
        if (!object->ActiveInHierarchy() || object->IsDestroyed()) {
            continue;
        }
        for (const auto& component : object->Components()) {
            if (!component->IsDestroyed() && component->Enabled() &&
                dynamic_cast<Handler*>(component.get()) != nullptr) {
                // Returned as a Component so that the caller can keep it in a Ref. Callers cast it
                // again to reach the handler.
                return component.get();
            }
        }
    }
    return nullptr;
}

// Whether `next` moves the same pointer as `event` does, so that `event`
// says nothing `next` does not.
bool IsSameMotion(const SDL_Event& event, const SDL_Event& next)
{
    if (event.type != next.type) {
        return false;
    }
    if (event.type == SDL_MOUSEMOTION) {
        return event.motion.which == next.motion.which;
    }
    if (event.type == SDL_FINGERMOTION) {
        return event.tfinger.touchId == next.tfinger.touchId && event.tfinger.fingerId == next.tfinger.fingerId;
    }
    return false;
}

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

}  // namespace

InputSystem::InputSystem(FrameLoop& loop, RenderTarget* target)
    : _loop(loop)
    , _target(target)
{
    // A held pointer turns into a long press at its time, event or not.
    _dueProbe = _loop.AddDueProbe([this] {
        if (!_pointerDown || _dragging || _holdFired) {
            return std::numeric_limits<double>::infinity();
        }
        return _pressTime + _holdSeconds - _loop.Time().UnscaledTime;
    });
    _stageCallback = _loop.AddStageCallback(FrameStage::Input, [this] {
        BeginFrame();
        PollEvents();
        CheckHold();
    });
}

InputSystem::~InputSystem()
{
    _loop.RemoveStageCallback(_stageCallback);
    _loop.RemoveDueProbe(_dueProbe);
}

void InputSystem::RequestFullRedraw()
{
    if (_renderer != nullptr) {
        _renderer->RequestFullRedraw();
    }
    _loop.RequestRedraw();
}

void InputSystem::BeginFrame() { _pressedThisFrame.clear(); }

void InputSystem::PollEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    // One pump, then at most MaxEventsPerFrame events taken in one go; what
    // is left waits for the next frames (the queue not being empty makes the
    // next frame due at once).
    SDL_PumpEvents();
    std::array<SDL_Event, MaxEventsPerFrame> events;
    int count = SDL_PeepEvents(events.data(), MaxEventsPerFrame, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        // Of a run of moves of one pointer only the last is handled: the
        // deltas still add up, and a flood of moves costs one move.
        if (i + 1 < count && IsSameMotion(events[i], events[i + 1])) {
            continue;
        }
        HandleEvent(events[i]);
    }
}

float InputSystem::Bleed() const { return _target != nullptr ? _target->Viewport().Bleed : 0; }

Vector2 InputSystem::WindowToCanvas(Vector2 window) const
{
    if (_target == nullptr) {
        return window;
    }
    return _target->Viewport().OutputToCanvas(_target->WindowToOutput(window));
}

void InputSystem::HandleEvent(const SDL_Event& event)
{
    // Whatever came in, code waiting on input looks at it in the next frame.
    _loop.NoteActivity();
    auto fingerToCanvas = [this](float x, float y) {
        Vector2 output = _target != nullptr ? _target->NormalisedToOutput({x, y}) : Vector2{x, y};
        return _target != nullptr ? _target->Viewport().OutputToCanvas(output) : output;
    };
    switch (event.type) {
    case SDL_QUIT:
        _quitRequested = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            _quitRequested = true;
        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED || event.window.event == SDL_WINDOWEVENT_HIDDEN) {
            _windowMinimized = true;
        } else {
            if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                _windowMinimized = false;
            }
            // Resized, exposed, restored: what is on screen must be drawn again.
            RequestFullRedraw();
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        RequestFullRedraw();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        PointerButton button = PointerButton::Left;
        if (event.button.button == SDL_BUTTON_RIGHT) {
            button = PointerButton::Right;
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            button = PointerButton::Middle;
        } else if (event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        Vector2 point = WindowToCanvas({static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            PointerDown(point, button);
        } else {
            PointerUp(point, button);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID) {
            PointerMove(WindowToCanvas({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}));
        }
        break;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        Wheel({event.wheel.preciseX * flip, event.wheel.preciseY * flip});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break;
        }
        Vector2 point = fingerToCanvas(event.tfinger.x, event.tfinger.y);
        if (event.type == SDL_FINGERDOWN) {
            if (!_followingFinger && !_pointerDown) {
                _followingFinger = true;
                _fingerId = event.tfinger.fingerId;
                PointerDown(point);
            }
        } else if (_followingFinger && event.tfinger.fingerId == _fingerId) {
            if (event.type == SDL_FINGERMOTION) {
                PointerMove(point);
            } else {
                _followingFinger = false;
                PointerUp(point);
            }
        }
        break;
    }
    case SDL_KEYDOWN:
        if (event.key.repeat == 0) {
            KeyDown(event.key.keysym.sym);
        } else {
            _keys.OnNext({event.key.keysym.sym, true, true});
        }
        break;
    case SDL_KEYUP:
        KeyUp(event.key.keysym.sym);
        break;
    default:
        break;
    }
}

PointerEvent InputSystem::MakeEvent(Vector2 position, PointerButton button)
{
    PointerEvent event;
    event.Position = position;
    // Measured from the last known position, so callers must build the event before they update
    // _position, or the delta would be zero.
    event.Delta = position - _position;
    event.PressPosition = _pointerDown ? _pressPosition : position;
    event.Button = button;
    event.Time = _loop.Time().UnscaledTime;
    return event;
}

void InputSystem::ReleasePress()
{
    if (Image* image = _pressed.Get()) {
        if (auto* button = image->GetComponent<Button>()) {
            button->SetPressed(false);
        }
    }
    _pressed.Reset();
}

void InputSystem::PointerDown(Vector2 canvasPoint, PointerButton button)
{
    if (button != PointerButton::Left) {
        PointerEvent event = MakeEvent(canvasPoint, button);
        _position = canvasPoint;
        _downs.OnNext(event);
        if (button == PointerButton::Right) {
            _rightPressed = PickClickTarget(canvasPoint, Bleed());
        }
        return;
    }
    ReleasePress();
    if (_dragging) {
        EndDrag(MakeEvent(canvasPoint, button));
    }
    _pointerDown = true;
    _pressPosition = canvasPoint;
    _pressTime = _loop.Time().UnscaledTime;
    _holdFired = false;
    _holdConsumesClick = false;
    PointerEvent event = MakeEvent(canvasPoint, button);
    _position = canvasPoint;
    _downs.OnNext(event);
    Image* target = PickClickTarget(canvasPoint, Bleed());
    _drag = target != nullptr ? FindHandler<DragHandler>(&target->Object()) : nullptr;
    if (target == nullptr) {
        return;
    }
    _pressed = target;
    Ref<Image> alive = target;
    target->NotifyPointerDown(event);
    if (!alive) {
        _pressed.Reset();
        return;
    }
    if (auto* pressedButton = target->GetComponent<Button>();
        pressedButton != nullptr && pressedButton->IsActiveAndEnabled()) {
        pressedButton->SetPressed(true);
    }
}

void InputSystem::PointerMove(Vector2 canvasPoint)
{
    if (canvasPoint == _position) {
        return;
    }
    PointerEvent event = MakeEvent(canvasPoint, PointerButton::Left);
    _position = canvasPoint;
    _moves.OnNext(event);
    if (!_pointerDown) {
        return;
    }
    if (!_dragging) {
        // This is the straight distance from the press, not the length of the path. From (100,
        // 100) to (118, 124) is 30, which passes the default of 24; exactly 24 passes too. Without
        // a drag handler the press stays a press however far it moves.
        if (Distance(canvasPoint, _pressPosition) < _dragThreshold || _drag.Get() == nullptr) {
            return;
        }
        // The press becomes a drag: no click, no hold. The first drag step
        // covers the whole way from the press, so what is dragged stays
        // under the pointer.
        ReleasePress();
        _dragging = true;
        _dragHandler = dynamic_cast<DragHandler*>(_drag.Get());
        event.Delta = canvasPoint - _pressPosition;
        _dragHandler->OnBeginDrag(event);
    }
    // Fetched again because OnBeginDrag may have destroyed the handler or ended the drag. The raw
    // _dragHandler may be used only while this reference is alive. The first move gets both
    // OnBeginDrag and OnDrag.
    Component* handler = _drag.Get();
    if (handler != nullptr && handler->IsActiveAndEnabled()) {
        _dragHandler->OnDrag(event);
    }
}

void InputSystem::EndDrag(const PointerEvent& event)
{
    // The drag state is cleared before the handler runs, so code called from OnEndDrag already
    // sees the drag as over. A handler that was destroyed or disabled gets no call.
    _dragging = false;
    Component* handler = _drag.Get();
    DragHandler* dragHandler = _dragHandler;
    _drag.Reset();
    _dragHandler = nullptr;
    if (handler != nullptr && handler->IsActiveAndEnabled()) {
        dragHandler->OnEndDrag(event);
    }
}

void InputSystem::PointerUp(Vector2 canvasPoint, PointerButton button)
{
    if (button != PointerButton::Left) {
        PointerEvent event = MakeEvent(canvasPoint, button);
        _position = canvasPoint;
        _ups.OnNext(event);
        Image* pressed = _rightPressed.Get();
        _rightPressed.Reset();
        if (button == PointerButton::Right && pressed != nullptr && PickClickTarget(canvasPoint, Bleed()) == pressed) {
            pressed->NotifyRightClick();
        }
        return;
    }
    if (!_pointerDown) {
        return;
    }
    PointerEvent event = MakeEvent(canvasPoint, button);
    _position = canvasPoint;
    _pointerDown = false;
    Image* pressed = _pressed.Get();
    ReleasePress();
    if (_dragging) {
        EndDrag(event);
        _ups.OnNext(event);
        return;
    }
    _drag.Reset();
    _ups.OnNext(event);
    if (pressed == nullptr || _holdConsumesClick || PickClickTarget(canvasPoint, Bleed()) != pressed) {
        return;
    }
    // The image's own stream first, then the button's; a subscriber of the
    // first may destroy the object, which the reference tells.
    Ref<Image> alive = pressed;
    pressed->NotifyPointerClick();
    if (!alive) {
        return;
    }
    if (auto* pressedButton = pressed->GetComponent<Button>();
        pressedButton != nullptr && pressedButton->IsActiveAndEnabled()) {
        pressedButton->NotifyClick();
    }
}

void InputSystem::CheckHold()
{
    if (!_pointerDown || _dragging || _holdFired || _loop.Time().UnscaledTime - _pressTime < _holdSeconds - 1e-9) {
        return;
    }
    Image* pressed = _pressed.Get();
    if (pressed == nullptr || !pressed->IsActiveAndEnabled() || PickClickTarget(_position, Bleed()) != pressed) {
        return;
    }
    _holdFired = true;
    _holdConsumesClick = pressed->HasLongPressSubscribers();
    pressed->NotifyLongPress();
}

void InputSystem::Wheel(Vector2 amount)
{
    if (amount.X == 0 && amount.Y == 0) {
        return;
    }
    WheelEvent event{_position, amount};
    _wheels.OnNext(event);
    Image* target = PickClickTarget(_position, Bleed());
    if (target == nullptr) {
        return;
    }
    if (Component* handler = FindHandler<WheelHandler>(&target->Object())) {
        dynamic_cast<WheelHandler*>(handler)->OnWheel(event);
    }
}

void InputSystem::KeyDown(SDL_Keycode key)
{
    if (key == SDLK_F11 && _toggleFullscreen) {
        _toggleFullscreen();
    }
    // Both sets are updated before the stream yields, so a subscriber that asks IsKeyHeld or
    // WasKeyPressed gets the new state. F11 is recorded and published like other keys.
    _held.insert(key);
    _pressedThisFrame.insert(key);
    _keys.OnNext({key, true, false});
    if (IsBackKey(key)) {
        _backs.OnNext();
    }
}

void InputSystem::KeyUp(SDL_Keycode key)
{
    // _pressedThisFrame keeps the key, so a tap that goes down and up within one frame still
    // counts as pressed.
    _held.erase(key);
    _keys.OnNext({key, false, false});
}

}  // namespace engine

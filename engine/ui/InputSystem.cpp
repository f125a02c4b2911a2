#include "engine/ui/InputSystem.h"

#include <SDL.h>

#include "engine/core/FrameLoop.h"
#include "engine/render/RenderTarget.h"
#include "engine/ui/UiRenderer.h"
#include "engine/ui/Widgets.h"

namespace engine {

InputSystem::InputSystem(FrameLoop& loop, RenderTarget* target)
    : _loop(loop)
    , _target(target)
{
    _stageCallback = _loop.AddStageCallback(FrameStage::Input, [this] {
        BeginFrame();
        PollEvents();
    });
}

InputSystem::~InputSystem() { _loop.RemoveStageCallback(_stageCallback); }

void InputSystem::BeginFrame() { _pressedThisFrame.clear(); }

void InputSystem::PollEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
}

Vector2 InputSystem::WindowToCanvas(Vector2 window) const
{
    if (_target == nullptr) {
        return window;
    }
    return _target->Viewport().OutputToCanvas(_target->WindowToOutput(window));
}

void InputSystem::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        _quitRequested = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            _quitRequested = true;
        } else {
            // Resized, exposed, restored: what is on screen must be drawn again.
            _loop.RequestRedraw();
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        _loop.RequestRedraw();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        {
            Vector2 point = WindowToCanvas({static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                PointerDown(point);
            } else {
                PointerUp(point);
            }
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break;
        }
        Vector2 output = _target != nullptr ? _target->NormalisedToOutput({event.tfinger.x, event.tfinger.y})
                                            : Vector2{event.tfinger.x, event.tfinger.y};
        Vector2 point = _target != nullptr ? _target->Viewport().OutputToCanvas(output) : output;
        if (event.type == SDL_FINGERDOWN) {
            if (!_followingFinger && !_pointerDown) {
                _followingFinger = true;
                _fingerId = event.tfinger.fingerId;
                PointerDown(point);
            }
        } else if (_followingFinger && event.tfinger.fingerId == _fingerId) {
            _followingFinger = false;
            PointerUp(point);
        }
        break;
    }
    case SDL_KEYDOWN:
        if (event.key.repeat == 0) {
            KeyDown(event.key.keysym.sym);
        }
        break;
    case SDL_KEYUP:
        KeyUp(event.key.keysym.sym);
        break;
    default:
        break;
    }
}

Image* InputSystem::PressedImage() const
{
    // The token first: once it is cancelled the memory may be gone.
    if (_pressed == nullptr || _pressedToken.IsCancellationRequested() || _pressed->IsDestroyed()) {
        return nullptr;
    }
    return _pressed;
}

void InputSystem::ReleasePress()
{
    if (Image* image = PressedImage()) {
        if (auto* button = image->GetComponent<Button>()) {
            button->SetPressed(false);
        }
    }
    _pressed = nullptr;
    _pressedToken = CancellationToken();
}

void InputSystem::PointerDown(Vector2 canvasPoint)
{
    ReleasePress();
    _pointerDown = true;
    Image* target = PickClickTarget(canvasPoint);
    if (target == nullptr) {
        return;
    }
    _pressed = target;
    _pressedToken = target->GetLifetime().Token();
    if (auto* button = target->GetComponent<Button>(); button != nullptr && button->IsActiveAndEnabled()) {
        button->SetPressed(true);
    }
}

void InputSystem::PointerUp(Vector2 canvasPoint)
{
    _pointerDown = false;
    Image* pressed = PressedImage();
    ReleasePress();
    if (pressed == nullptr || PickClickTarget(canvasPoint) != pressed) {
        return;
    }
    // The image's own stream first, then the button's; a subscriber of the
    // first may destroy the object, which the token tells.
    CancellationToken token = pressed->GetLifetime().Token();
    pressed->NotifyPointerClick();
    if (token.IsCancellationRequested() || pressed->IsDestroyed()) {
        return;
    }
    if (auto* button = pressed->GetComponent<Button>(); button != nullptr && button->IsActiveAndEnabled()) {
        button->NotifyClick();
    }
}

void InputSystem::KeyDown(SDL_Keycode key)
{
    if (key == SDLK_F11 && _toggleFullscreen) {
        _toggleFullscreen();
    }
    _held.insert(key);
    _pressedThisFrame.insert(key);
}

void InputSystem::KeyUp(SDL_Keycode key) { _held.erase(key); }

}  // namespace engine

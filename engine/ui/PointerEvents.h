#pragma once
// What the input system tells the interface about the pointer, the wheel
// and the keys (InputSystem.h turns SDL's events into these).
//
// Positions are canvas pixels (1080 x 1920, y down), whatever the window's
// size. A finger and the left mouse button are the same pointer.
//
// Components that follow a drag or the wheel implement DragHandler or
// WheelHandler next to Component:
//
//   class ScrollView : public Component, public DragHandler, public WheelHandler { ... };
//
// A drag starts when the pointer, held down on an image that takes clicks,
// has moved DragThreshold canvas pixels: the input system looks for the
// nearest DragHandler on that image's object or above it, cancels the press
// (the image will not be clicked, its button loses the pressed tint) and
// sends OnBeginDrag, then OnDrag for every move, then OnEndDrag when the
// pointer lifts. The first OnDrag's Delta is the whole way from the press,
// so the deltas of a drag add up to where the pointer is. A handler destroyed or switched off during the drag gets
// nothing more. The wheel goes to the nearest WheelHandler above the image
// under the pointer.

#include <SDL_keycode.h>

#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

enum class PointerButton : std::uint8_t { Left, Right, Middle };

struct PointerEvent {
    // Where the pointer is.
    Vector2 Position;
    // How far it moved since the last event of this pointer.
    Vector2 Delta;
    // Where the current press began (the position itself for a down event).
    Vector2 PressPosition;
    PointerButton Button = PointerButton::Left;
    // Seconds of unscaled frame time, so a drag's speed can be measured.
    double Time = 0;
};

struct WheelEvent {
    // Where the pointer is.
    Vector2 Position;
    // Notches (fractions with a precise wheel or a touchpad); Y > 0 turned
    // away from the player (scroll the content down into view from above),
    // X > 0 to the right.
    Vector2 Amount;
};

struct KeyEvent {
    SDL_Keycode Key = SDLK_UNKNOWN;
    bool Down = false;
    // Held long enough for the system's key repeat (Down is true).
    bool Repeat = false;
};

class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent& event) = 0;
    virtual void OnEndDrag(const PointerEvent&) {}
};

class WheelHandler {
public:
    virtual ~WheelHandler() = default;
    virtual void OnWheel(const WheelEvent& event) = 0;
};

}  // namespace engine

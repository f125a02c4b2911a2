#pragma once
// A vertical scroll view: a clipped window onto a taller content object,
// moved by dragging, flicking and the mouse wheel.
//
//   GameObject& view = parent.CreateChild("Log");           // size it as the window
//   auto& scroll = view.AddComponent<ScrollView>();
//   auto& rows = scroll.Content().AddComponent<VerticalLayout>();
//   for (...) scroll.Content().CreateChild("Row")...;      // rows go under Content()
//   scroll.ScrollToBottom();
//
// Adding the component gives its object a RectMask (what lies outside the
// window is clipped and not drawn at all), a transparent Image that takes
// the drags and the wheel where no row does, and a child "Content": anchored
// to the top edge, as wide as the window, as tall as its SizeDelta.Y — or as
// its content when a layout (Layout.h) sits on it. Rows are ordinary
// objects: their buttons are clicked as anywhere else, and a press on one
// that moves the drag threshold turns into a scroll instead of a click.
//
// The position is in canvas pixels from the top: 0 shows the top of the
// content, MaxScroll() (content height − window height, never below 0) its
// bottom. Dragging follows the pointer (in the view's own coordinates, so
// a scaled or turned view scrolls the right way); dragged past an end the
// content follows less and less (rubber band) and springs back on release.
// A release while moving keeps the speed and slows down (DecelerationRate
// is the fraction of speed left after one second, 0.135 by default); a
// press stops it. One wheel notch scrolls WheelStep pixels, turning it away
// from the player moves towards the top. Time is the frame loop's unscaled
// time, so a paused game still scrolls.
//
// Every change of position asks for a redraw and yields on
// OnScrollAsObservable (the new position), so a screen can load more rows
// or show a "newest" marker. ScrollTo/ScrollToBottom jump (and stop any
// flick); they clamp to the content as it is laid out now, so call them
// after the rows are added (the content's layout is arranged first).

#include "engine/core/Stream.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Widgets.h"

namespace engine {

class ScrollView : public Component, public DragHandler, public WheelHandler {
public:
    static constexpr float DefaultWheelStep = 120;
    static constexpr float DefaultDecelerationRate = 0.135f;

    GameObject& Content() const { return *_content; }

    float ScrollPosition() const { return _position; }
    float MaxScroll() const;
    // Jumps to a position (clamped) and stops any movement.
    void ScrollTo(float position);
    void ScrollToBottom() { ScrollTo(MaxScroll()); }
    // The keyboard: Up/Down move one wheel step, Page Up/Down 80 % of the
    // window, Home/End to the ends. Whether `key` is one of those.
    bool ScrollByKey(int key);
    float Velocity() const { return _velocity; }
    bool IsDragging() const { return _dragging; }

    float WheelStep() const { return _wheelStep; }
    void SetWheelStep(float pixels) { _wheelStep = pixels; }
    float DecelerationRate() const { return _deceleration; }
    void SetDecelerationRate(float rate) { _deceleration = rate; }

    Observable<float> OnScrollAsObservable() const { return _scrolls.AsObservable(); }

    void OnBeginDrag(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;
    void OnEndDrag(const PointerEvent& event) override;
    void OnWheel(const WheelEvent& event) override;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    float ViewHeight() const;
    float ContentHeight() const;
    void SetPosition(float position);
    void ArrangeContent();

    GameObject* _content = nullptr;
    float _position = 0;
    // While dragging: the position the pointer alone would give (the rubber
    // band is applied on top of it).
    float _dragPosition = 0;
    float _velocity = 0;
    float _lastPosition = 0;
    bool _dragging = false;
    float _wheelStep = DefaultWheelStep;
    float _deceleration = DefaultDecelerationRate;
    Subject<float> _scrolls;
};

}  // namespace engine

#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Layout.h"

namespace engine {

namespace {

// How far content dragged `overshoot` pixels past an end goes: less and
// less, never more than the window's height.
float RubberBand(float overshoot, float viewHeight)
{
    // The height is a divisor below, so a window without height gets no overshoot.
    if (viewHeight <= 0) {
        return 0;
    }
    // With a window 1000 high, a pull of 600 gives 600 * 0.55 / 1000 + 1 = 1.33, and (1 - 1 /
    // 1.33) * 1000 is about 248 pixels.
    return (1 - 1 / (overshoot * 0.55f / viewHeight + 1)) * viewHeight;
}

// Seconds for an overshoot to shrink to 1/e when springing back.
constexpr float SpringTime = 0.06f;

}  // namespace

void ScrollView::Awake()
{
    RectTransform::Require(Object());
    if (GetComponent<RectMask>() == nullptr) {
        Object().AddComponent<RectMask>();
    }
    if (GetComponent<Image>() == nullptr) {
        Object().AddComponent<Image>().SetColor(Color::Clear());
    }
    _content = &Object().CreateChild("Content");
    auto& content = RectTransform::Require(*_content);
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    content.SetSizeDelta({0, 0});
    content.SetAnchoredPosition({0, 0});
    if (InputSystem* input = Object().GetWorld().FindSystem<InputSystem>()) {
        // A press inside the window stops a flick, wherever it lands.
        input->OnPointerDownAsObservable()
            .Subscribe([this](const PointerEvent& event) {
                if (!_dragging && GetComponent<RectTransform>()->Frame().Contains(event.Position)) {
                    _velocity = 0;
                }
            })
            .AddTo(GetLifetime());
    }
}

float ScrollView::ViewHeight() const { return GetComponent<RectTransform>()->Frame().Size.Y; }

float ScrollView::ContentHeight() const
{
    auto* content = _content->GetComponent<RectTransform>();
    // With both vertical anchors at one height, SizeDelta.Y is the height itself; stretched
    // content has to be measured from its frame.
    if (content->AnchorMin().Y == content->AnchorMax().Y) {
        return content->SizeDelta().Y;
    }
    return content->Frame().Size.Y;
}

float ScrollView::MaxScroll() const { return std::max(0.0f, ContentHeight() - ViewHeight()); }

void ScrollView::SetPosition(float position)
{
    // An unchanged position ends here, so a view at rest does not notify its subscribers each
    // frame.
    if (position == _position) {
        return;
    }
    _position = position;
    auto* content = _content->GetComponent<RectTransform>();
    content->SetAnchoredPosition({content->AnchoredPosition().X, position});
    _scrolls.OnNext(position);
}

void ScrollView::ArrangeContent()
{
    for (const auto& component : _content->Components()) {
        if (auto* layout = dynamic_cast<LayoutGroup*>(component.get());
            layout != nullptr && layout->Enabled() && !layout->IsDestroyed()) {
            layout->Arrange();
            return;
        }
    }
}

void ScrollView::ScrollTo(float position)
{
    // Rows added since the last frame count only after this, and the clamp below needs their
    // height.
    ArrangeContent();
    _velocity = 0;
    SetPosition(std::clamp(position, 0.0f, MaxScroll()));
}

bool ScrollView::ScrollByKey(int key)
{
    const float page = ViewHeight() * 0.8f;
    switch (key) {
    case SDLK_UP: ScrollTo(_position - _wheelStep); return true;
    case SDLK_DOWN: ScrollTo(_position + _wheelStep); return true;
    case SDLK_PAGEUP: ScrollTo(_position - page); return true;
    case SDLK_PAGEDOWN: ScrollTo(_position + page); return true;
    case SDLK_HOME: ScrollTo(0); return true;
    case SDLK_END: ScrollToBottom(); return true;
    default: return false;
    }
}

void ScrollView::OnBeginDrag(const PointerEvent&)
{
    _dragging = true;
    _velocity = 0;
    _dragPosition = _position;
    _lastPosition = _position;
}

void ScrollView::OnDrag(const PointerEvent& event)
{
    if (!_dragging) {
        return;
    }
    // The pointer's movement in the view's own coordinates.
    Vector2 local = GetComponent<RectTransform>()->Frame().LocalToCanvas.Inverse().ApplyVector(event.Delta);
    // Moving the pointer up gives a negative Y and so a larger position: the content goes up with
    // the finger.
    _dragPosition -= local.Y;
    float maximum = MaxScroll();
    float view = ViewHeight();
    float shown = _dragPosition;
    if (shown < 0) {
        shown = -RubberBand(-shown, view);
    } else if (shown > maximum) {
        shown = maximum + RubberBand(shown - maximum, view);
    }
    SetPosition(shown);
}

void ScrollView::OnEndDrag(const PointerEvent&) { _dragging = false; }

void ScrollView::OnWheel(const WheelEvent& event) { ScrollTo(_position - event.Amount.Y * _wheelStep); }

void ScrollView::LateUpdate()
{
    ArrangeContent();
    float dt = static_cast<float>(Object().GetWorld().Loop().Time().UnscaledDeltaTime);
    if (dt <= 0) {
        return;
    }
    if (_dragging) {
        // The flick speed: the recent drag speed, smoothed over a few frames.
        float speed = (_position - _lastPosition) / dt;
        _velocity = Lerp(_velocity, speed, std::min(1.0f, dt * 10));
        _lastPosition = _position;
        return;
    }
    float maximum = MaxScroll();
    float target = std::clamp(_position, 0.0f, maximum);
    if (target != _position) {
        // Past an end: spring back.
        _velocity = 0;
        float next = target + (_position - target) * std::exp(-dt / SpringTime);
        SetPosition(std::fabs(next - target) < 0.5f ? target : next);
    } else if (std::fabs(_velocity) > 1) {
        float next = _position + _velocity * dt;
        _velocity *= std::pow(_deceleration, dt);
        if (next <= 0 || next >= maximum) {
            _velocity = 0;
        }
        SetPosition(std::clamp(next, 0.0f, maximum));
    } else {
        _velocity = 0;
    }
    _lastPosition = _position;
}

}  // namespace engine

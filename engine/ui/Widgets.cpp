#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/render/RenderTarget.h"

namespace engine {

void RequestUiRedraw(const Component& changed) { changed.Object().GetWorld().Loop().RequestRedraw(); }

CanvasRect ReferenceCanvasRect() { return {0, 0, ReferenceCanvasWidth, ReferenceCanvasHeight}; }

// [SECTION] RectTransform

RectTransform& RectTransform::Require(GameObject& object)
{
    // An existing transform is returned with its layout untouched, so the Awake methods below can
    // call this whatever order the components were added in.
    if (auto* existing = object.GetComponent<RectTransform>()) {
        return *existing;
    }
    return object.AddComponent<RectTransform>();
}

void RectTransform::SetAnchorMin(Vector2 value) { SetAndRedraw(*this, _anchorMin, value); }
void RectTransform::SetAnchorMax(Vector2 value) { SetAndRedraw(*this, _anchorMax, value); }
void RectTransform::SetAnchors(Vector2 minimum, Vector2 maximum)
{
    SetAnchorMin(minimum);
    SetAnchorMax(maximum);
}
void RectTransform::SetPivot(Vector2 value) { SetAndRedraw(*this, _pivot, value); }
void RectTransform::SetAnchoredPosition(Vector2 value) { SetAndRedraw(*this, _anchoredPosition, value); }
void RectTransform::SetSizeDelta(Vector2 value) { SetAndRedraw(*this, _sizeDelta, value); }
void RectTransform::SetPinnedToBottom(bool pinned) { SetAndRedraw(*this, _pinnedToBottom, pinned); }
void RectTransform::SetGrowsIntoBottomBand(bool grows) { SetAndRedraw(*this, _growsIntoBottomBand, grows); }
void RectTransform::Stretch()
{
    SetAnchors({0, 0}, {1, 1});
    SetSizeDelta({0, 0});
    SetAnchoredPosition({0, 0});
}

Vector2 RectTransform::LocalScale() const
{
    const Vector3& scale = Object().GetTransform().LocalScale;
    return {scale.X, scale.Y};
}
namespace {

void SetXyAndRedraw(const Component& changed, Vector3& field, Vector2 value)
{
    if (field.X != value.X || field.Y != value.Y) {
        field.X = value.X;
        field.Y = value.Y;
        RequestUiRedraw(changed);
    }
}

}  // namespace

void RectTransform::SetLocalScale(Vector2 scale) { SetXyAndRedraw(*this, Object().GetTransform().LocalScale, scale); }
float RectTransform::LocalRotation() const { return Object().GetTransform().LocalRotation.Z; }
void RectTransform::SetLocalRotation(float degrees) { SetAndRedraw(*this, Object().GetTransform().LocalRotation.Z, degrees); }
Vector2 RectTransform::LocalPosition() const
{
    const Vector3& position = Object().GetTransform().LocalPosition;
    return {position.X, position.Y};
}
void RectTransform::SetLocalPosition(Vector2 offset)
{
    SetXyAndRedraw(*this, Object().GetTransform().LocalPosition, offset);
}

UiFrame RectTransform::ComputeFrame(const UiFrame& parent) const
{
    const Transform& transform = Object().GetTransform();
    Vector2 size{(_anchorMax.X - _anchorMin.X) * parent.Size.X + _sizeDelta.X,
                 (_anchorMax.Y - _anchorMin.Y) * parent.Size.Y + _sizeDelta.Y};
    // The pivot in the parent, x from the left and y up from the bottom.
    float pivotX = parent.Size.X * Lerp(_anchorMin.X, _anchorMax.X, _pivot.X) + _anchoredPosition.X +
                   transform.LocalPosition.X;
    float pivotUp = parent.Size.Y * Lerp(_anchorMin.Y, _anchorMax.Y, _pivot.Y) + _anchoredPosition.Y +
                    transform.LocalPosition.Y;
    Vector2 pivotInParent{pivotX, parent.Size.Y - pivotUp};
    Vector2 pivotInSelf{_pivot.X * size.X, (1 - _pivot.Y) * size.Y};
    Affine2D local = Affine2D::Translation(pivotInParent);
    if (transform.LocalRotation.Z != 0) {
        local = local * Affine2D::Rotation(transform.LocalRotation.Z);
    }
    if (transform.LocalScale.X != 1 || transform.LocalScale.Y != 1) {
        local = local * Affine2D::Scaling({transform.LocalScale.X, transform.LocalScale.Y});
    }
    local = local * Affine2D::Translation({-pivotInSelf.X, -pivotInSelf.Y});
    UiFrame frame{parent.LocalToCanvas * local, size, false, parent.Bleed};
    // Over the whole canvas: laid out as the parent's rectangle (the own
    // move, turn and scale, a shake, leave it so).
    constexpr float Slack = 0.5f;
    Vector2 layoutOrigin{pivotInParent.X - transform.LocalPosition.X - pivotInSelf.X,
                         pivotInParent.Y + transform.LocalPosition.Y - pivotInSelf.Y};
    frame.CoversCanvas = parent.CoversCanvas && std::fabs(size.X - parent.Size.X) < Slack &&
                         std::fabs(size.Y - parent.Size.Y) < Slack && std::fabs(layoutOrigin.X) < Slack &&
                         std::fabs(layoutOrigin.Y) < Slack;
    frame.GrowsIntoBottomBand = _growsIntoBottomBand;
    if (_pinnedToBottom && parent.Bleed > 0) {
        frame.LocalToCanvas = Affine2D::Translation({0, parent.Bleed}) * frame.LocalToCanvas;
    }
    return frame;
}

UiFrame UiFrame::Drawn(bool stretchedPicture) const
{
    if (Bleed <= 0 || (!CoversCanvas && !GrowsIntoBottomBand)) {
        return *this;
    }
    UiFrame drawn = *this;
    if (!CoversCanvas) {
        drawn.Size.Y += Bleed;
        return drawn;
    }
    if (stretchedPicture) {
        // Magnified about the centre until it covers the bands, its
        // proportions kept.
        float magnified = (Size.Y + 2 * Bleed) / Size.Y;
        Vector2 centre = Size * 0.5f;
        drawn.LocalToCanvas = LocalToCanvas * Affine2D::Translation(centre) *
                              Affine2D::Scaling({magnified, magnified}) * Affine2D::Translation({-centre.X, -centre.Y});
        return drawn;
    }
    drawn.LocalToCanvas = LocalToCanvas * Affine2D::Translation({0, -Bleed});
    drawn.Size.Y += 2 * Bleed;
    return drawn;
}

namespace {

// The nearest ancestor with a RectTransform, or null.
RectTransform* ParentTransform(const GameObject& object)
{
    // Ancestors without a RectTransform are stepped over, so their Transform has no effect on the
    // frame.
    for (GameObject* parent = object.Parent(); parent != nullptr; parent = parent->Parent()) {
        if (auto* transform = parent->GetComponent<RectTransform>()) {
            return transform;
        }
    }
    return nullptr;
}

}  // namespace

UiFrame RectTransform::Frame() const
{
    // Few levels deep in practice; recursion keeps it allocation-free.
    RectTransform* parent = ParentTransform(Object());
    // Nothing is cached: each call recomputes the whole chain, so a changed parent shows at once
    // and the cost grows with depth.
    return ComputeFrame(parent != nullptr ? parent->Frame() : UiFrame::Root());
}

CanvasRect RectTransform::ComputeRect(const CanvasRect& parent) const
{
    // The parent becomes an unturned, unscaled frame at its own position, so the result is in the
    // same coordinates as the rectangle passed in.
    return ComputeFrame({Affine2D::Translation({parent.X, parent.Y}), {parent.Width, parent.Height}}).Bounds();
}

CanvasRect RectTransform::Rect() const { return Frame().Bounds(); }

bool UiFrame::Contains(Vector2 canvasPoint) const
{
    // A scale of 0 on either axis, here or in a parent, flattens the map; such an object covers no
    // area and contains no point.
    if (!LocalToCanvas.IsInvertible()) {
        return false;
    }
    Vector2 local = CanvasToLocal(canvasPoint);
    return local.X >= 0 && local.X < Size.X && local.Y >= 0 && local.Y < Size.Y;
}

// All four corners are needed because a turn or a negative scale can make any of them the extreme
// one. A 100 x 100 square turned by 45 degrees gives a box about 141 wide and high.
CanvasRect UiFrame::Bounds() const
{
    Vector2 corners[] = {LocalToCanvas.Apply({0, 0}), LocalToCanvas.Apply({Size.X, 0}),
                         LocalToCanvas.Apply({Size.X, Size.Y}), LocalToCanvas.Apply({0, Size.Y})};
    float left = corners[0].X, right = corners[0].X, top = corners[0].Y, bottom = corners[0].Y;
    for (const Vector2& corner : corners) {
        left = std::min(left, corner.X);
        right = std::max(right, corner.X);
        top = std::min(top, corner.Y);
        bottom = std::max(bottom, corner.Y);
    }
    return {left, top, right - left, bottom - top};
}

// [SECTION] Registries of cameras and canvases

namespace {

std::vector<Camera*>& Cameras()
{
    static std::vector<Camera*> cameras;
    return cameras;
}
std::vector<Canvas*>& Canvases()
{
    static std::vector<Canvas*> canvases;
    return canvases;
}
std::uint64_t nextCanvasSequence = 1;

// Keeps the order of the remaining items, which Camera::Main relies on, and changes nothing when
// the item was never registered.
template <class T>
void Unregister(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

Camera::~Camera() { Unregister(Cameras(), this); }
void Camera::Awake()
{
    Cameras().push_back(this);
    RequestUiRedraw(*this);
}
Camera* Camera::Main()
{
    for (Camera* camera : Cameras()) {
        if (camera->_role == CameraRole::Main && camera->IsActiveAndEnabled()) {
            return camera;
        }
    }
    return nullptr;
}
void Camera::SetRole(CameraRole role) { SetAndRedraw(*this, _role, role); }
void Camera::SetBackgroundColor(Color color) { SetAndRedraw(*this, _background, color); }

Canvas::~Canvas() { Unregister(Canvases(), this); }
void Canvas::Awake()
{
    RectTransform::Require(Object());
    _sequence = nextCanvasSequence++;
    Canvases().push_back(this);
    RequestUiRedraw(*this);
}
void Canvas::SetSortOrder(int order) { SetAndRedraw(*this, _sortOrder, order); }
Camera* Canvas::RenderCamera() const
{
    return _camera.Get();
}
void Canvas::SetRenderCamera(Camera* camera)
{
    _camera = camera;
    RequestUiRedraw(*this);
}

void Canvas::SetRole(CanvasRole role) { SetAndRedraw(*this, _role, role); }

bool Canvas::CoversInterface(CanvasUse use) const
{
    bool covers = _role == CanvasRole::Cover || (_role == CanvasRole::Veil && use == CanvasUse::Drawing);
    if (!covers || !IsActiveAndEnabled()) {
        return false;
    }
    const auto* group = GetComponent<CanvasGroup>();
    return group == nullptr || !group->Enabled() || group->Alpha() > 0;
}

void Canvas::CollectInDrawOrder(std::vector<Canvas*>& out, CanvasUse use)
{
    out.clear();
    bool coverUp = false;
    for (Canvas* canvas : Canvases()) {
        if (canvas->IsActiveAndEnabled()) {
            out.push_back(canvas);
            coverUp = coverUp || canvas->CoversInterface(use);
        }
    }
    if (coverUp) {
        std::erase_if(out, [](const Canvas* canvas) { return canvas->_role == CanvasRole::Interface; });
    }
    std::sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        return a->_sortOrder != b->_sortOrder ? a->_sortOrder < b->_sortOrder : a->_sequence < b->_sequence;
    });
}

// [SECTION] CanvasGroup, Image, Button, Light2D

void RectMask::Awake()
{
    RectTransform::Require(Object());
    RequestUiRedraw(*this);
}

void CanvasGroup::SetAlpha(float alpha) { SetAndRedraw(*this, _alpha, std::clamp(alpha, 0.0f, 1.0f)); }
void CanvasGroup::SetCompositesAsOne(bool composites) { SetAndRedraw(*this, _compositesAsOne, composites); }

void Image::Awake()
{
    RectTransform::Require(Object());
    RequestUiRedraw(*this);
}
void Image::SetSprite(const Sprite* sprite) { SetAndRedraw(*this, _sprite, sprite); }
void Image::SetBlendMode(BlendMode mode) { SetAndRedraw(*this, _blendMode, mode); }
void Image::SetSliceBorder(const SliceBorder& border) { SetAndRedraw(*this, _border, border); }
void Image::SetBorderScale(float scale) { SetAndRedraw(*this, _borderScale, std::max(0.0f, scale)); }
void Image::SetFillsCenter(bool fills) { SetAndRedraw(*this, _fillCenter, fills); }
void Image::SetColor(Color color) { SetAndRedraw(*this, _color, color); }
void Image::SetStateTint(Color tint) { SetAndRedraw(*this, _stateTint, tint); }
void Image::SetFrameKind(FrameKind kind) { SetAndRedraw(*this, _frameKind, kind); }
void Image::SetFrameState(FrameState state) { SetAndRedraw(*this, _frameState, state); }

void Button::Awake() { RectTransform::Require(Object()); }
void Button::SetInteractable(bool interactable)
{
    _interactable = interactable;
    if (!interactable) {
        _pressed = false;
    }
    ApplyTint();
}
void Button::SetTints(const ButtonTints& tints)
{
    _tints = tints;
    ApplyTint();
}
void Button::SetPressed(bool pressed)
{
    _pressed = pressed && _interactable;
    ApplyTint();
}
void Button::SetFocused(bool focused)
{
    _focused = focused;
    ApplyTint();
}
void Button::NotifyClick()
{
    if (_interactable && IsActiveAndEnabled()) {
        _clicks.OnNext();
    }
}
void Button::ApplyTint()
{
    if (auto* image = GetComponent<Image>()) {
        image->SetStateTint(!_interactable ? _tints.Disabled : _pressed ? _tints.Pressed : _tints.Normal);
        image->SetFrameState(!_interactable ? FrameState::Disabled
                             : _pressed     ? FrameState::Pressed
                             : _focused     ? FrameState::Focused
                                            : FrameState::Normal);
    }
}

void Light2D::Awake()
{
    RectTransform::Require(Object());
    RequestUiRedraw(*this);
}
void Light2D::SetIntensity(float intensity) { SetAndRedraw(*this, _intensity, std::max(0.0f, intensity)); }
void Light2D::SetLightColor(Color color) { SetAndRedraw(*this, _color, color); }
void Light2D::SetRadius(float radius) { SetAndRedraw(*this, _radius, std::max(0.0f, radius)); }

}  // namespace engine

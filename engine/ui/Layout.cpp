#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A destroyed child can stay in the list until a later step, so it is left out explicitly.
bool TakesPart(const GameObject& child) { return child.ActiveSelf() && !child.IsDestroyed(); }

template <class T>
T* EnabledComponent(const GameObject& object)
{
    for (const auto& component : object.Components()) {
        // T may be an interface such as LayoutSized that is no Component, so the enabled and
        // destroyed checks use the component pointer. The first match in component order wins.
        if (auto* found = dynamic_cast<T*>(component.get());
            found != nullptr && component->Enabled() && !component->IsDestroyed()) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

void LayoutGroup::Awake()
{
    RectTransform::Require(Object());
    RequestUiRedraw(*this);
}

void LayoutGroup::SetPadding(const LayoutPadding& padding)
{
    _padding = padding;
    RequestUiRedraw(*this);
}

void LayoutGroup::SetFitsContent(bool fits) { SetAndRedraw(*this, _fitsContent, fits); }

void LayoutGroup::LateUpdate()
{
    // The layout of the parent arranges this one in its own pass.
    GameObject* parent = Object().Parent();
    // A switched-off layout on the parent does not count, so this one then arranges itself.
    if (parent != nullptr && EnabledComponent<LayoutGroup>(*parent) != nullptr) {
        return;
    }
    Arrange();
}

void LayoutGroup::Arrange()
{
    auto& transform = *GetComponent<RectTransform>();
    UiFrame frame = transform.Frame();
    float height = ArrangeChildren(frame.Size.X, true);
    if (_fitsContent && std::fabs(height - frame.Size.Y) > 0.01f) {
        Vector2 size = transform.SizeDelta();
        // The difference is added because SizeDelta is not the height when the anchors stretch.
        // With a frame of 500, a SizeDelta.Y of 0 and content of 620, it becomes 120.
        transform.SetSizeDelta({size.X, size.Y + height - frame.Size.Y});
    }
}

void LayoutGroup::Place(GameObject& child, float x, float y, float width, float height)
{
    auto& transform = RectTransform::Require(child);
    transform.SetAnchors({0, 1}, {0, 1});
    transform.SetSizeDelta({width, height});
    Vector2 pivot = transform.Pivot();
    // The position is that of the pivot, with y up. For x 40, y 20, size 200 x 100 and a centred
    // pivot it is (140, -70).
    transform.SetAnchoredPosition({x + pivot.X * width, -(y + (1 - pivot.Y) * height)});
    // Comes after the new size is set, because the nested layout reads its width from its own
    // frame.
    if (auto* nested = EnabledComponent<LayoutGroup>(child)) {
        nested->Arrange();
    }
}

float LayoutGroup::ChildHeight(GameObject& child, float width)
{
    if (auto* sized = EnabledComponent<LayoutSized>(child)) {
        return sized->PreferredHeight(width);
    }
    auto* transform = child.GetComponent<RectTransform>();
    if (transform == nullptr) {
        return 0;
    }
    // With equal vertical anchors SizeDelta.Y is the height itself; a stretched child needs its
    // resolved frame.
    if (transform->AnchorMin().Y == transform->AnchorMax().Y) {
        return transform->SizeDelta().Y;
    }
    return transform->Frame().Size.Y;
}

// [SECTION] VerticalLayout

void VerticalLayout::SetSpacing(float spacing) { SetAndRedraw(*this, _spacing, spacing); }
void VerticalLayout::SetControlsChildWidth(bool controls) { SetAndRedraw(*this, _controlsWidth, controls); }

float VerticalLayout::ArrangeChildren(float width, bool place)
{
    const LayoutPadding& padding = Padding();
    float inner = std::max(0.0f, width - padding.Left - padding.Right);
    float y = padding.Top;
    bool first = true;
    for (const auto& child : Object().Children()) {
        if (!TakesPart(*child)) {
            continue;
        }
        // Spacing goes only between children that take part. Padding of 20 at top and bottom,
        // spacing 24 and heights 100 and 50 give 20 + 100 + 24 + 50 + 20 = 214.
        if (!first) {
            y += _spacing;
        }
        first = false;
        float childWidth = inner;
        if (!_controlsWidth) {
            auto* transform = child->GetComponent<RectTransform>();
            childWidth = transform != nullptr ? transform->SizeDelta().X : inner;
        }
        float height = ChildHeight(*child, childWidth);
        if (place) {
            Place(*child, padding.Left, y, childWidth, height);
        }
        y += height;
    }
    return y + padding.Bottom;
}

// [SECTION] GridLayout

void GridLayout::SetCellSize(Vector2 size) { SetAndRedraw(*this, _cellSize, size); }
void GridLayout::SetSpacing(Vector2 spacing) { SetAndRedraw(*this, _spacing, spacing); }
void GridLayout::SetColumns(int columns) { SetAndRedraw(*this, _columns, std::max(0, columns)); }

int GridLayout::ColumnsAt(float width) const
{
    if (_columns > 0) {
        return _columns;
    }
    float inner = width - Padding().Left - Padding().Right;
    // One spacing is added because n cells have only n - 1 gaps. An inner width of 1000 with cells
    // of 200 and spacing 20 gives 1020 / 220, so 4 columns. The result is at least 1, as callers
    // divide by it.
    int fitting = static_cast<int>(std::floor((inner + _spacing.X) / std::max(1.0f, _cellSize.X + _spacing.X)));
    return std::max(1, fitting);
}

float GridLayout::ArrangeChildren(float width, bool place)
{
    const LayoutPadding& padding = Padding();
    int columns = ColumnsAt(width);
    int index = 0;
    for (const auto& child : Object().Children()) {
        if (!TakesPart(*child)) {
            continue;
        }
        if (place) {
            int column = index % columns;
            int row = index / columns;
            Place(*child, padding.Left + static_cast<float>(column) * (_cellSize.X + _spacing.X),
                  padding.Top + static_cast<float>(row) * (_cellSize.Y + _spacing.Y), _cellSize.X, _cellSize.Y);
        }
        ++index;
    }
    // Rounds up: 7 children in 3 columns make 3 rows. No children make 0 rows, and then no spacing
    // is subtracted.
    int rows = (index + columns - 1) / columns;
    float content = rows > 0 ? static_cast<float>(rows) * _cellSize.Y + static_cast<float>(rows - 1) * _spacing.Y : 0;
    return padding.Top + content + padding.Bottom;
}

}  // namespace engine

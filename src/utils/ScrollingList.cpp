/*
 * Keeps rows with fixed tops in a viewport and moves them by a single offset. Adding a row or
 * scrolling changes the stored numbers and then calls Apply, which positions the rows, switches
 * them on or off and updates the buttons. Setup has to run before the first row is added, since
 * the rows go under its viewport.
 */
#include "utils/ScrollingList.h"

#include <algorithm>
#include <cmath>

#include "utils/ScreenLayout.h"

namespace oboro {

void ScrollingList::Setup(engine::GameObject& viewport, engine::Button* up, engine::Button* down, float gap)
{
    _viewport = &viewport;
    _up = up;
    _down = down;
    _gap = gap;
    if (_up != nullptr) {
        // The handler captures this, so the subscription is tied to the component's lifetime.
        _up->OnClickAsObservable().Subscribe([this](const engine::Unit&) { PageUp(); }).AddTo(GetLifetime());
    }
    if (_down != nullptr) {
        _down->OnClickAsObservable().Subscribe([this](const engine::Unit&) { PageDown(); }).AddTo(GetLifetime());
    }
    Apply();
}

engine::GameObject& ScrollingList::AddRow(std::string name, float height)
{
    engine::CanvasRect viewport = engine::RectTransform::Require(*_viewport).Rect();
    // The gap goes between rows only: two rows of 100 with gap 24 have tops 0 and 124 and a
    // content height of 224.
    float top = _rows.empty() ? 0 : _contentHeight + _gap;
    engine::GameObject& row = Layout::AddBox(*_viewport, std::move(name), {viewport.X, viewport.Y + top, viewport.Width, height});
    _rows.push_back({&row, top, height});
    _contentHeight = top + height;
    Apply();
    return row;
}

float ScrollingList::MaxOffset() const
{
    float viewportHeight = engine::RectTransform::Require(*_viewport).Rect().Height;
    return std::max(0.0f, _contentHeight - viewportHeight);
}

float ScrollingList::PageStep() const
{
    float viewportHeight = engine::RectTransform::Require(*_viewport).Rect().Height;
    if (_rows.empty()) {
        return viewportHeight;
    }
    float pitch = _rows.front().Height + _gap;
    // The last row on a page needs no gap after it, so one gap is added before dividing. A
    // viewport of 500 with rows of 100 and gap 24 gives floor(524 / 124) = 4 rows, a step of 496.
    // The first row's height stands for all, and a step is at least one row.
    return std::max(pitch, std::floor((viewportHeight + _gap) / pitch) * pitch);
}

void ScrollingList::ScrollBy(float pixels)
{
    // Pages are whole rows (PageStep), so the offset stays on a row start.
    float last = _rows.empty() ? 0.0f : _rows.back().Top;
    // The limit is the last row's top, not MaxOffset: six such rows have a MaxOffset of 220, which
    // is no row start, while paging down goes to 496 and shows the last two.
    _offset = std::clamp(_offset + pixels, 0.0f, last);
    Apply();
}

bool ScrollingList::IsRowShown(std::size_t index) const
{
    return index < _rows.size() && _rows[index].Object->ActiveSelf();
}

void ScrollingList::Apply()
{
    if (_viewport == nullptr) {
        return;
    }
    float viewportHeight = engine::RectTransform::Require(*_viewport).Rect().Height;
    for (const Row& row : _rows) {
        float top = row.Top - _offset;
        engine::RectTransform::Require(*row.Object).SetAnchoredPosition({0, -top});
        // The half pixel on both edges keeps float rounding from hiding a row that fits exactly.
        row.Object->SetActive(top >= -0.5f && top + row.Height <= viewportHeight + 0.5f);
    }
    if (_up != nullptr) {
        _up->SetInteractable(_offset > 0.5f);
    }
    if (_down != nullptr) {
        // An empty list counts as fully shown, which disables the down button.
        bool lastShown = _rows.empty() || _rows.back().Top + _rows.back().Height - _offset <= viewportHeight + 0.5f;
        _down->SetInteractable(!lastShown);
    }
}

}  // namespace oboro

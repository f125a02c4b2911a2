#pragma once
// A vertical list of rows inside a viewport rectangle, moved a page at a
// time by an up and a down button. Rows that are not wholly inside the
// viewport are switched off, so nothing outside it draws or takes a tap.
//
// The engine's scroll view (drag, inertia, wheel, clipping) replaces the
// paging once it is there; the callers only add rows and read what shows.

#include <string>
#include <vector>

#include "engine/ui/Widgets.h"

namespace oboro {

class ScrollingList : public engine::Component {
public:
    // `viewport` is the object rows are added under; the buttons may be null.
    void Setup(engine::GameObject& viewport, engine::Button* up, engine::Button* down, float gap = 24);
    // A new row at the end, as wide as the viewport.
    engine::GameObject& AddRow(std::string name, float height);

    void ScrollBy(float pixels);
    void PageDown() { ScrollBy(PageStep()); }
    void PageUp() { ScrollBy(-PageStep()); }
    float Offset() const { return _offset; }
    float ContentHeight() const { return _contentHeight; }
    float MaxOffset() const;
    std::size_t RowCount() const { return _rows.size(); }
    bool IsRowShown(std::size_t index) const;

private:
    struct Row {
        engine::GameObject* Object;
        float Top;
        float Height;
    };
    float PageStep() const;
    void Apply();

    engine::GameObject* _viewport = nullptr;
    engine::Button* _up = nullptr;
    engine::Button* _down = nullptr;
    std::vector<Row> _rows;
    float _gap = 24;
    float _contentHeight = 0;
    float _offset = 0;
};

}  // namespace oboro

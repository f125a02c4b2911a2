#pragma once
// Arranging children: a vertical stack and a grid, sized by their content.
//
//   GameObject& list = ...;                       // has a RectTransform
//   auto& stack = list.AddComponent<VerticalLayout>();
//   stack.SetSpacing(24);
//   stack.SetPadding({40, 40, 20, 20});
//   for (const Line& line : lines) {
//       auto& row = list.CreateChild("Row").AddComponent<RichTextLabel>();
//       row.SetText(line.Text);               // the row is as tall as its text
//   }
//
// A layout places its active children from the top of its rectangle down
// (the grid: left to right, then down). It writes each child's anchors (top
// left corner), anchored position and size; a child's pivot, scale, turn and
// local offset are left alone, so a row can still be animated about its own
// pivot. Inactive children take no room.
//
// Heights. A VerticalLayout gives every child the width inside its padding
// and asks it for its height at that width: a child with a component that
// implements LayoutSized (RichTextLabel measures its text, a nested
// VerticalLayout or GridLayout sums its own children) gets exactly that;
// any other child keeps the height it has. A GridLayout gives every cell
// CellSize. With FitsContent on (the default) the layout then makes its own
// rectangle exactly as tall as what it holds, which is what a ScrollView's
// content wants.
//
// When. Layouts arrange in the late-update stage, after updates and tweens
// and before drawing, so what is drawn and what is clicked in the next frame
// agree. Only the outermost layout of a nest arranges by itself; it
// arranges the layouts under it in the same pass, so nested layouts settle
// in one frame. Arranging writes only what changed (each change asks for a
// redraw); a settled layout costs a walk over its children and its labels'
// cached measurements. Call Arrange() to settle it at once (tests, or code
// that needs the positions in the same frame).

#include "engine/ui/Widgets.h"

namespace engine {

// A component that knows how tall its object wants to be at a given width.
class LayoutSized {
public:
    virtual ~LayoutSized() = default;
    virtual float PreferredHeight(float width) = 0;
};

struct LayoutPadding {
    float Left = 0;
    float Right = 0;
    float Top = 0;
    float Bottom = 0;
};

// What a layout does that a vertical stack and a grid share.
class LayoutGroup : public Component, public LayoutSized {
public:
    const LayoutPadding& Padding() const { return _padding; }
    void SetPadding(const LayoutPadding& padding);
    bool FitsContent() const { return _fitsContent; }
    void SetFitsContent(bool fits);

    // Places the children now (and the layouts under them).
    void Arrange();

protected:
    void Awake() override;
    void LateUpdate() override;
    // Places the children in a rectangle `width` wide; returns the content
    // height, padding included.
    virtual float ArrangeChildren(float width, bool place) = 0;
    // Sets a child's anchors to the top-left corner, and its rectangle to
    // (x, y, width, height) in this object's rectangle, y down.
    static void Place(GameObject& child, float x, float y, float width, float height);
    // The height a child takes at `width` (a LayoutSized answer, else its own).
    static float ChildHeight(GameObject& child, float width);

private:
    LayoutPadding _padding;
    bool _fitsContent = true;
};

class VerticalLayout : public LayoutGroup {
public:
    float Spacing() const { return _spacing; }
    void SetSpacing(float spacing);
    // Whether children are stretched to the width inside the padding (on by
    // default); off, they keep their width and sit at the left.
    bool ControlsChildWidth() const { return _controlsWidth; }
    void SetControlsChildWidth(bool controls);

    float PreferredHeight(float width) override { return ArrangeChildren(width, false); }

protected:
    float ArrangeChildren(float width, bool place) override;

private:
    float _spacing = 0;
    bool _controlsWidth = true;
};

class GridLayout : public LayoutGroup {
public:
    Vector2 CellSize() const { return _cellSize; }
    void SetCellSize(Vector2 size);
    Vector2 Spacing() const { return _spacing; }
    void SetSpacing(Vector2 spacing);
    // Cells per row; 0 (the default) fits as many as the width allows.
    int Columns() const { return _columns; }
    void SetColumns(int columns);
    // The columns actually used at a width.
    int ColumnsAt(float width) const;

    float PreferredHeight(float width) override { return ArrangeChildren(width, false); }

protected:
    float ArrangeChildren(float width, bool place) override;

private:
    Vector2 _cellSize{200, 200};
    Vector2 _spacing;
    int _columns = 0;
};

}  // namespace engine

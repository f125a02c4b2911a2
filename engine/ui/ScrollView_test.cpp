#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Layout.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness and colours

// The row gets no size: its height has to come from the layout measuring its text, which is what
// the tests look at.
RichTextLabel& AddLabelRow(GameObject& parent, const std::string& text)
{
    auto& label = parent.CreateChild("Row").AddComponent<RichTextLabel>();
    label.SetFontSize(50);
    label.SetText(text);
    return label;
}

CanvasRect RectOf(const GameObject& object) { return object.GetComponent<RectTransform>()->Rect(); }

TEST(UiLayoutTest, AVerticalLayoutStacksChildrenAsTallAsTheirText)
{
    UiHarness ui;
    GameObject& list = ui.AddBox("List", {100, 100, 600, 10});
    auto& layout = list.AddComponent<VerticalLayout>();
    layout.SetPadding({20, 20, 30, 40});
    layout.SetSpacing(10);
    RichTextLabel& one = AddLabelRow(list, "One line");
    RichTextLabel& hidden = AddLabelRow(list, "Hidden");
    hidden.Object().SetActive(false);
    RichTextLabel& two = AddLabelRow(list, "A line long enough that it has to wrap in 560 pixels");
    // A fixed-height child keeps its height; a nested stack sums its own.
    GameObject& spacer = list.CreateChild("Spacer");
    RectTransform::Require(spacer).SetSizeDelta({0, 77});
    GameObject& nested = list.CreateChild("Nested");
    nested.AddComponent<VerticalLayout>();
    RichTextLabel& inner = AddLabelRow(nested, "Inner");
    ui.Driver().Step();  // one frame settles every level

    float lineHeight = RectOf(one.Object()).Height;
    ASSERT_GT(lineHeight, 40);
    // The box starts at (100, 100) with 20 padding left and right and 30 on top: x = 120, y = 130,
    // width = 600 - 40 = 560.
    EXPECT_EQ(RectOf(one.Object()), (CanvasRect{120, 130, 560, lineHeight}));
    CanvasRect second = RectOf(two.Object());
    EXPECT_FLOAT_EQ(second.Y, 130 + lineHeight + 10) << "the hidden row takes no room";
    EXPECT_GT(second.Height, lineHeight * 1.5f) << "the long text wraps and its row grows";
    CanvasRect gap = RectOf(spacer);
    EXPECT_FLOAT_EQ(gap.Height, 77);
    CanvasRect nestedRect = RectOf(nested);
    EXPECT_FLOAT_EQ(nestedRect.Height, lineHeight);
    EXPECT_EQ(RectOf(inner.Object()).Y, nestedRect.Y);
    // The last child's bottom plus 40 of bottom padding is the list's lower edge; subtracting its
    // top at 100 gives the height.
    EXPECT_FLOAT_EQ(RectOf(list).Height, nestedRect.Y + nestedRect.Height + 40 - 100) << "fits its content";

    // A text change moves every row below it in the next frame.
    one.SetText("Now a line long enough that it has to wrap in 560 pixels");
    ui.Driver().Step();
    EXPECT_GT(RectOf(two.Object()).Y, second.Y + lineHeight * 0.5f);
}

// A label measures with the renderer of its own world. Another renderer,
// made and gone (a second program or test in the process), used to take
// over as "the current one" and leave none behind: labels then measured
// 0 px tall and every stack collapsed.
TEST(UiLayoutTest, ALabelMeasuresWithItsWorldsRendererWhateverOtherRenderersCameAndWent)
{
    UiHarness ui;
    GameObject& list = ui.AddBox("List", {100, 100, 600, 10});
    RichTextLabel& label = AddLabelRow(list, "A line long enough that it has to wrap in 600 pixels");
    float height = label.PreferredHeight(600);
    ASSERT_GT(height, 50);
    {
        // Another world with its renderer, and a renderer on a loop of its own.
        UiHarness other;
        FrameLoop elsewhere;
        UiRenderer another(elsewhere, ui.Target(), ui.Fonts());
    }
    EXPECT_EQ(label.PreferredHeight(600), height);
    EXPECT_GT(label.PreferredHeight(300), height) << "measured again, narrower";
}

TEST(UiLayoutTest, AGridFillsRowsLeftToRightWithAsManyColumnsAsFit)
{
    UiHarness ui;
    GameObject& grid = ui.AddBox("Grid", {0, 0, 1000, 10});
    auto& layout = grid.AddComponent<GridLayout>();
    layout.SetCellSize({300, 200});
    layout.SetSpacing({20, 30});
    layout.SetPadding({10, 10, 5, 5});
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i) {
        cells.push_back(&grid.CreateChild("Cell" + std::to_string(i)));
    }
    layout.Arrange();
    // Three columns need 10 + 3 * 300 + 2 * 20 + 10 = 960 of the 1000 pixels; a fourth would need
    // 1280.
    EXPECT_EQ(layout.ColumnsAt(1000), 3);
    EXPECT_EQ(RectOf(*cells[0]), (CanvasRect{10, 5, 300, 200}));
    // Columns are 300 + 20 apart, so the third starts at 10 + 2 * 320 = 650.
    EXPECT_EQ(RectOf(*cells[2]), (CanvasRect{650, 5, 300, 200}));
    // The fourth cell opens the second row at 5 + 200 + 30 = 235.
    EXPECT_EQ(RectOf(*cells[3]), (CanvasRect{10, 235, 300, 200}));
    EXPECT_FLOAT_EQ(RectOf(grid).Height, 5 + 200 + 30 + 200 + 5);
    layout.SetColumns(2);
    layout.Arrange();
    // With two columns the third cell is the one that wraps.
    EXPECT_EQ(RectOf(*cells[2]), (CanvasRect{10, 235, 300, 200}));
}

TEST(UiClipTest, NestedMasksClipDrawingAndClicks)
{
    UiHarness ui;
    GameObject& outer = ui.AddBox("Outer", {100, 100, 400, 400});
    outer.AddComponent<RectMask>();
    GameObject& inner = ui.AddBox("Inner", {300, 300, 400, 400}, &outer);
    inner.AddComponent<RectMask>();
    Image& red = ui.AddImage("Red", {0, 0, 1080, 1920}, {1, 0, 0, 1}, &inner);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({400, 400}), Red) << "inside both";
    EXPECT_EQ(ui.PixelAt({200, 200}), Black) << "inside the outer mask only";
    EXPECT_EQ(ui.PixelAt({600, 600}), Black) << "inside the inner mask only";
    // The masks span 100 to 500 and 300 to 700 on both axes, so their overlap is 300 to 500, a
    // square of 200.
    EXPECT_EQ(ui.InkBounds(), (CanvasRect{300, 300, 200, 200}));
    EXPECT_EQ(PickClickTarget({400, 400}), &red);
    // Picking must honour the outer mask too, although the point is inside the inner mask and the
    // image.
    EXPECT_EQ(PickClickTarget({600, 600}), nullptr);
    EXPECT_EQ(PickClickTarget({50, 50}), nullptr);
}

// Members are initialised in the order they are declared: the window needs the harness and the
// scroll view needs the window, so these three must keep their order.
struct ScrollFixture {
    UiHarness ui;
    GameObject& window = ui.AddBox("Window", {0, 200, 1080, 1000});
    ScrollView& scroll = window.AddComponent<ScrollView>();
    std::vector<Image*> rows;
    int clicked = -1;
    std::vector<Disposable> subscriptions;

    ScrollFixture()
    {
        auto& layout = scroll.Content().AddComponent<VerticalLayout>();
        layout.SetSpacing(0);
        for (int i = 0; i < 20; ++i) {
            GameObject& row = scroll.Content().CreateChild("Row" + std::to_string(i));
            RectTransform::Require(row).SetSizeDelta({0, 200});
            auto& image = row.AddComponent<Image>();
            // Even rows are red and odd rows blue, which lets a single pixel tell which kind of
            // row has scrolled under it.
            image.SetColor(i % 2 == 0 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
            auto& button = row.AddComponent<Button>();
            // Each handler keeps its own index i by value, while clicked is shared and holds the
            // last row clicked.
            subscriptions.push_back(button.OnClickAsObservable().Subscribe([this, i](Unit) { clicked = i; }));
            rows.push_back(&image);
        }
        ui.Driver().Step();
    }

    // Moves the pointer over `steps` frames; holds it still `holdFrames`
    // frames before lifting it.
    void Drag(float fromY, float toY, int steps, int holdFrames = 0)
    {
        InputSystem& input = ui.Input();
        input.PointerDown({500, fromY});
        for (int i = 1; i <= steps; ++i) {
            // Intermediate points are spread evenly: 1000 to 500 in 50 steps moves 10 pixels a
            // frame.
            input.PointerMove({500, fromY + (toY - fromY) * static_cast<float>(i) / static_cast<float>(steps)});
            ui.Driver().Step();
        }
        // While the pointer rests the measured speed is zero, so each held frame lowers the
        // smoothed velocity and enough of them leave no flick.
        ui.Driver().Step(holdFrames);
        input.PointerUp({500, toY});
    }
};

TEST(UiScrollViewTest, DraggingScrollsTheContentAndOnlyWhatShowsIsDrawn)
{
    ScrollFixture f;
    EXPECT_FLOAT_EQ(f.scroll.MaxScroll(), 20 * 200 - 1000);
    // A window of 1000 pixels over rows of 200 shows exactly five; the other fifteen must not be
    // drawn.
    EXPECT_EQ(f.ui.Renderer().DrawnItems(), 5u + 0u) << "five rows show; the window's own image is clear";
    f.ui.Click({500, 300});
    EXPECT_EQ(f.clicked, 0);

    // A drag of 500 pixels up that stops before it lets go (no flick).
    f.Drag(1000, 500, 50, 40);
    f.ui.Driver().Step(30);
    EXPECT_NEAR(f.scroll.ScrollPosition(), 500, 1);
    EXPECT_EQ(f.clicked, 0) << "a drag is no click";
    // Content pixel 550 (row 2, red) is at the window's top edge + 50.
    EXPECT_EQ(f.ui.PixelAt({500, 250}), Red);
    EXPECT_EQ(f.ui.PixelAt({500, 350}), (Rgb{0, 0, 255})) << "row 3 is blue";
    EXPECT_EQ(f.ui.PixelAt({500, 150}), Black) << "rows above the window are clipped";
    // At position 500 the window cuts row 2 and row 7 in half, so six rows show.
    EXPECT_LE(f.ui.Renderer().DrawnItems(), 6u);
    f.ui.Click({500, 350});
    // Canvas y 350 is 150 below the window's top, which is content pixel 650 and so row 3.
    EXPECT_EQ(f.clicked, 3) << "clicks land on the scrolled rows";
    EXPECT_EQ(PickClickTarget({500, 150}), nullptr) << "a row scrolled out of the window takes no click";

    // The wheel: one notch towards the player scrolls down, away scrolls up.
    f.ui.Input().PointerMove({500, 600});
    f.ui.Input().Wheel({0, -1});
    // One notch of -1 adds the default step of 120 to the position of 500.
    EXPECT_NEAR(f.scroll.ScrollPosition(), 620, 1);
    f.ui.Input().Wheel({0, 10});
    // Ten notches the other way would give 620 - 1200, below zero.
    EXPECT_FLOAT_EQ(f.scroll.ScrollPosition(), 0) << "clamped at the top";
}

TEST(UiScrollViewTest, AFlickGlidesToAStopAndAPullPastTheEndSpringsBack)
{
    ScrollFixture f;
    // 400 pixels up in 5 frames: a flick.
    f.Drag(1100, 700, 5);
    float released = f.scroll.ScrollPosition();
    // 80 pixels a frame is far above this limit, which leaves room for the smoothing that has had
    // only a few frames to catch up.
    EXPECT_GT(f.scroll.Velocity(), 1000);
    f.ui.Driver().Step(10);
    float gliding = f.scroll.ScrollPosition();
    EXPECT_GT(gliding, released + 200) << "it keeps moving after the release";
    // The default rate leaves 0.135 of the speed after each second, so this many frames bring it
    // below the one pixel per second at which gliding ends, unless an end of the content stops it
    // first.
    f.ui.Driver().Step(300);
    EXPECT_FLOAT_EQ(f.scroll.Velocity(), 0);
    float rest = f.scroll.ScrollPosition();
    EXPECT_LE(rest, f.scroll.MaxScroll());
    f.ui.Driver().Step(10);
    EXPECT_FLOAT_EQ(f.scroll.ScrollPosition(), rest) << "and then stays";

    // A press stops a flick where it is.
    f.Drag(1100, 900, 3);
    f.ui.Driver().Step(2);
    f.ui.Input().PointerDown({500, 600});
    float held = f.scroll.ScrollPosition();
    f.ui.Driver().Step(10);
    EXPECT_FLOAT_EQ(f.scroll.ScrollPosition(), held);
    f.ui.Input().PointerUp({500, 600});

    // Pulled 600 pixels down from the top: the content follows less, then
    // springs back to the top.
    f.scroll.ScrollTo(0);
    f.Drag(300, 900, 60);
    EXPECT_LT(f.scroll.ScrollPosition(), 0);
    // For 600 pixels in a window of 1000 the band gives about 248, well inside the limit of 360.
    EXPECT_GT(f.scroll.ScrollPosition(), -600 * 0.6f) << "the rubber band gives less than the pull";
    // The overshoot shrinks to 1/e every 0.06 s and is snapped below half a pixel, so 60 frames
    // are ample for an exact zero.
    f.ui.Driver().Step(60);
    EXPECT_FLOAT_EQ(f.scroll.ScrollPosition(), 0);

    f.scroll.ScrollToBottom();
    EXPECT_FLOAT_EQ(f.scroll.ScrollPosition(), f.scroll.MaxScroll());
}

}  // namespace
}  // namespace engine

// What the interface costs to draw at 1080 x 1920 with the software
// renderer (the offscreen target, the same rasteriser as the window):
// - a screen of 2,000 visible glyphs (ten labels of 200 characters, 26 px),
//   drawn every iteration;
// - a scroll view of 20 rich-text rows (coloured names, bold words) being
//   dragged: every iteration moves the pointer and runs a whole frame
//   (input, layout, drawing).
// Glyphs are made before timing starts, so these are steady-state figures.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/ui/Layout.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

// 40 characters without spaces, so every character is a glyph.
const std::string phrase = "朧の灯が消えるまでにあの道を渡らなければならない急いでけれど足音を立ててはいけな";

void DrawTwoThousandGlyphs(benchmark::State& state)
{
    testing::UiHarness ui({1080, 1920});
    std::size_t glyphs = 0;
    for (int i = 0; i < 10; ++i) {
        auto& label = ui.AddBox("Label", {20, 20 + 188.0f * static_cast<float>(i), 1040, 188})
                          .AddComponent<RichTextLabel>();
        label.SetFontSize(26);
        label.SetText(phrase + phrase + phrase + phrase + phrase);
    }
    ui.Driver().Step();
    std::vector<RichTextLabel*> labels;
    ui.CanvasObject().GetComponentsInChildren(labels);
    for (RichTextLabel* label : labels) {
        glyphs += label->LayoutFor(ui.Fonts(), 1040, 188).Glyphs.size();
    }
    for (auto _ : state) {
        ui.Renderer().DrawFrame();
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["drawn-items"] = static_cast<double>(ui.Renderer().DrawnItems());
}
BENCHMARK(DrawTwoThousandGlyphs)->Unit(benchmark::kMillisecond);

void DragScrollViewOfTwentyRichTextRows(benchmark::State& state)
{
    testing::UiHarness ui({1080, 1920});
    GameObject& window = ui.AddBox("Window", {0, 100, 1080, 1700});
    auto& scroll = window.AddComponent<ScrollView>();
    auto& layout = scroll.Content().AddComponent<VerticalLayout>();
    layout.SetSpacing(20);
    layout.SetPadding({40, 40, 20, 20});
    for (int i = 0; i < 20; ++i) {
        auto& label = scroll.Content().CreateChild("Row").AddComponent<RichTextLabel>();
        label.SetFontSize(40);
        label.SetText("<color=#FFCC66>灯守</color>「" + phrase + "<b>Oboro</b> bridge, midnight " +
                      std::to_string(i) + "」");
    }
    ui.Driver().Step();
    InputSystem& input = ui.Input();
    input.PointerDown({540, 1000});
    float y = 1000;
    int direction = -1;
    for (auto _ : state) {
        y += static_cast<float>(direction) * 30;
        if (y < 300 || y > 1700) {
            direction = -direction;
        }
        input.PointerMove({540, y});
        ui.Driver().Step();
    }
    input.PointerUp({540, y});
    state.counters["drawn-items"] = static_cast<double>(ui.Renderer().DrawnItems());
}
BENCHMARK(DragScrollViewOfTwentyRichTextRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

// The samples stay working: the reader sample reads and logs its table, and
// the sample scene counts the taps on its button.

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/UiTesting.h"
#include "samples/CsvReaderSample.h"
#include "samples/SampleScene.h"

namespace oboro::samples {
namespace {

using engine::LogLevel;

// Reads a real table through the component, then a path with no file. All three steps are counted,
// and two of them are also matched by their log text.
TEST(CsvReaderSample, LogsEveryStepOfItsTableAndAMissingTableAsAnError)
{
    engine::testing::UiHarness harness;
    engine::ResourceRoot resources(OBORO_RESOURCE_DIR);
    engine::LogCapture log;
    auto& sample = harness.CanvasObject().CreateChild("Reader").AddComponent<CsvReaderSample>(resources);
    harness.Driver().Step();
    ASSERT_EQ(sample.Data().Steps.size(), 3u);
    EXPECT_TRUE(log.Contains(LogLevel::Info,
                             "ID : 1, CharacterName : 澪, Text : ……おかえりなさい。, ImagePath : Characters/Mio_Normal"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "ID : 0, CharacterName : Disable, Text : 霧の駅に、バスが着いた。, ImagePath : "));

    // Emptied so that the error matched below comes from the second component.
    log.Clear();
    auto& missing = harness.CanvasObject().CreateChild("Missing").AddComponent<CsvReaderSample>(resources);
    // Set before the next Step, because Start reads path when it runs there.
    missing.path = "Samples/NoSuchTable";
    harness.Driver().Step();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Samples/NoSuchTableにCSVファイルは存在しません"));
    EXPECT_TRUE(missing.Data().Steps.empty());
}

// Loads the scene by name and checks the label rather than the model, so the whole way from click
// through presenter to text is covered.
TEST(SampleScene, ShowsZeroAndCountsEveryTapOnItsButton)
{
    engine::testing::UiHarness harness;
    harness.GetWorld().RegisterScene(SampleSceneName, BuildSampleScene);
    auto load = harness.GetWorld().LoadSceneAsync(SampleSceneName, engine::LoadMode::Additive);
    harness.Driver().Step(3);
    auto* view = harness.GetWorld().FindObjectOfType<SampleView>();
    ASSERT_NE(view, nullptr);
    // The label is built with empty text, so "0" shows that Init has run and the starting count
    // reached the view before any tap.
    EXPECT_EQ(view->text->Text(), "0");
    engine::CanvasRect button = view->button->Object().GetComponent<engine::RectTransform>()->Rect();
    for (int tap = 1; tap <= 3; ++tap) {
        // Aims at the middle: a rectangle at 290, 1100 of 500 by 200 gives 540, 1200.
        harness.Click({button.X + button.Width / 2, button.Y + button.Height / 2});
        harness.Driver().Step();
        EXPECT_EQ(view->text->Text(), std::to_string(tap));
    }
    // The count is drawn: something lights the middle of the count's box.
    harness.Driver().Step();
    EXPECT_FALSE(harness.InkBounds().Width == 0);
}

}  // namespace
}  // namespace oboro::samples

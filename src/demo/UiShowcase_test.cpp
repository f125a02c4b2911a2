#include "demo/UiShowcase.h"

#include <gtest/gtest.h>

#include "demo/DemoScene.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/ScrollView.h"

namespace oboro::demo {
namespace {

using namespace engine;

TEST(UiShowcaseTest, TheListScrollsUnderADragAndItsRowsStayClickable)
{
    TemporaryFolder data;
    const char* arguments[] = {"oboro", "--headless", "--data-dir", data.Path().c_str()};
    Application application(ApplicationOptions::Parse(4, arguments, OBORO_RESOURCE_DIR));
    RegisterScenes(application);
    application.LoadFirstScene(UiShowcaseSceneName);
    application.StepFrames(3);
    auto* scroll = application.GetWorld().FindObjectOfType<ScrollView>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->MaxScroll(), ShowcaseRowCount * ShowcaseRowHeight - ShowcaseListRect.Height);

    // Drag the list up by 600 canvas pixels over half a second, hold, let go.
    InputSystem& input = application.Input();
    Vector2 from{540, 1600};
    input.PointerDown(from);
    for (int i = 1; i <= 30; ++i) {
        input.PointerMove({540, from.Y - 20.0f * static_cast<float>(i)});
        application.StepFrames(1);
    }
    application.StepFrames(30);
    input.PointerUp({540, from.Y - 600});
    application.StepFrames(30);
    EXPECT_NEAR(scroll->ScrollPosition(), 600, 2);

    // 300 pixels into the window is content pixel 900: past the 24-pixel
    // padding and five rows of 150 with 12 between, the sixth row.
    Image* hit = PickClickTarget({540, ShowcaseListRect.Y + 300});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Object().Name(), "Row6");
    EXPECT_NE(hit->GetComponent<Button>(), nullptr);
}

}  // namespace
}  // namespace oboro::demo

// The end card: an ending's caption types out centred over the stage, the
// window, name plate and ▼ away, and a tap goes on from it as from the
// window; the next line is back in the window.
#include <gtest/gtest.h>

#include "novel/view/NovelStageHarness.h"

namespace oboro {
namespace {

TEST(EndCard, TheCaptionTypesOnTheCardAndATapGoesOn)
{
    NovelStageHarness stage({540, 960});
    NovelDisplayView& view = *stage.views.Display;
    engine::GameObject* card = stage.root->Find("NovelDisplayCanvas/Chrome/EndCard");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->ActiveInHierarchy());

    view.SetCharacterName("湊");
    view.SetEndCard(true);
    engine::Task<> line = view.SetText("——朧灯綺譚　終——", false, false, 0.025f);
    stage.harness.Driver().Advance(1);
    EXPECT_TRUE(card->ActiveInHierarchy());
    EXPECT_FALSE(view.novelDisplay->Object().ActiveSelf()) << "the window is away";
    EXPECT_FALSE(view.namePlate->ActiveSelf());
    auto* text = card->GetComponentInChildren<engine::RichTextLabel>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "——朧灯綺譚　終——");
    EXPECT_EQ(view.novelText->Text(), "");
    // The card sits in the middle of the canvas.
    engine::CanvasRect rect = engine::RectTransform::Require(*card).Rect();
    EXPECT_NEAR(rect.X + rect.Width / 2, 540, 1);
    EXPECT_NEAR(rect.Y + rect.Height / 2, 960, 60);
    EXPECT_FALSE(line.IsCompleted()) << "waits for the tap";
    stage.harness.Click({540, 1500});
    stage.harness.Driver().Step(2);
    EXPECT_TRUE(line.IsCompleted());

    view.SetTextNone();
    view.SetEndCard(false);
    engine::Task<> next = view.SetText("次の行。", false, false, 0.025f);
    stage.harness.Driver().Advance(0.5);
    EXPECT_FALSE(card->ActiveInHierarchy());
    EXPECT_TRUE(view.novelDisplay->Object().ActiveSelf());
    EXPECT_EQ(view.novelText->Text(), "次の行。");
}

}  // namespace
}  // namespace oboro

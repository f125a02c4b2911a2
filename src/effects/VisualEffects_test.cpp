/*
 * Drives both effects through a harness that advances time by chosen amounts, so each check lands
 * at a known moment. Text and settings are put in place first and one step then lets the
 * components start. Later advances add up, so every expectation depends on the time already spent
 * in its test.
 */
#include <gtest/gtest.h>

#include "effects/VisualEffects.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTesting.h"

namespace oboro {
namespace {

using namespace engine;

TEST(VisualEffects, EveryCharacterBlinksOnItsOwnAndAnEmptyTextNot)
{
    engine::testing::UiHarness harness;
    GameObject& object = harness.AddBox("Text", {0, 0, 800, 200});
    auto& label = object.AddComponent<RichTextLabel>();
    label.SetText("おぼろび");
    auto& noise = object.AddComponent<TextAlphaNoise>();
    GameObject& empty = harness.AddBox("Empty", {0, 300, 800, 200});
    empty.AddComponent<RichTextLabel>();
    auto& none = empty.AddComponent<TextAlphaNoise>();
    harness.Driver().Step();

    // Four characters but twelve bytes in UTF-8, so a count taken over bytes would fail here.
    ASSERT_EQ(noise.Delays().size(), 4u);
    EXPECT_TRUE(none.Delays().empty());
    double first = *std::min_element(noise.Delays().begin(), noise.Delays().end());
    for (double d : noise.Delays()) {
        EXPECT_GE(d, 4.0);
        EXPECT_LE(d, 11.0);
    }
    // Before the shortest delay everything shows; half a second after it the
    // first character to blink is gone, and another half second brings it back.
    harness.Driver().Advance(first - 0.1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(label.GetCharacterColor(i).A, 1);
    std::size_t blinking = std::min_element(noise.Delays().begin(), noise.Delays().end()) - noise.Delays().begin();
    // Of these 0.6 seconds, 0.1 uses up the rest of the delay and 0.5 the fade-out: with a delay
    // of 4 the check falls at 4.5.
    harness.Driver().Advance(0.6);
    EXPECT_LT(label.GetCharacterColor(blinking).A, 0.05f);
    harness.Driver().Advance(0.5);
    EXPECT_GT(label.GetCharacterColor(blinking).A, 0.95f);

    // Destroyed, the blinking stops with the object.
    harness.GetWorld().Destroy(object);
    harness.Driver().Advance(12);
}

TEST(VisualEffects, LightSwingsBetweenItsTwoValues)
{
    engine::testing::UiHarness harness;
    GameObject& object = harness.AddBox("Lantern", {0, 0, 200, 200});
    auto& light = object.AddComponent<Light2D>();
    // Outside both end values, so 0.8 after the first step shows that the start value was applied.
    light.SetIntensity(3);
    auto& fluctuation = object.AddComponent<LightIntensityFluctuater>();
    fluctuation.intensityStartValue = 0.8f;
    fluctuation.intensityEndValue = 1.2f;
    fluctuation.intensityDuration = 2;
    harness.Driver().Step();
    EXPECT_NEAR(light.Intensity(), 0.8f, 0.01f);
    harness.Driver().Advance(1);
    EXPECT_NEAR(light.Intensity(), 1.0f, 0.02f);
    harness.Driver().Advance(1);
    EXPECT_NEAR(light.Intensity(), 1.2f, 0.02f);
    harness.Driver().Advance(2);
    EXPECT_NEAR(light.Intensity(), 0.8f, 0.02f);
}

}  // namespace
}  // namespace oboro

/*
 * Drives both text tweens through a frame loop in fixed steps of 0.1, so the expected text and
 * colours follow from the number of steps. The typing test records what the setter receives, and
 * the colour test uses a small label that owns its colours and its lifetime.
 */
#include "engine/text/TextTweens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Lifetime.h"

namespace engine {
namespace {

class TextTweenTest : public ::testing::Test {
protected:
    FrameLoop loop;
    DeterministicDriver driver{loop, 0.1};
};

TEST_F(TextTweenTest, TypingRevealsWholeTagsAndCompletesAtOnce)
{
    std::vector<std::string> shown;
    TweenHandle typing = Tweens::TypeText([&](std::string_view text) { shown.emplace_back(text); },
                                          "あ<color=#ff0000>いう</color>え", 0.4);
    typing.SetEase(Ease::Linear);
    // Two steps are 0.2 of 0.4 seconds, so linear progress is 0.5 and two of the four visible
    // characters show. The closing tag is not yet part of the shortest prefix.
    driver.Step(2);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "あ<color=#ff0000>い");
    typing.Complete();
    EXPECT_EQ(shown.back(), "あ<color=#ff0000>いう</color>え");
    for (const std::string& text : shown) {
        // No partial tag was ever handed to the label.
        EXPECT_EQ(std::count(text.begin(), text.end(), '<'), std::count(text.begin(), text.end(), '>')) << text;
    }
}

struct Label : CharacterColors {
    std::vector<Color> Colors = std::vector<Color>(3, Color::White());
    Lifetime Life;
    std::size_t CharacterCount() const override { return Colors.size(); }
    Color GetCharacterColor(std::size_t i) const override { return Colors[i]; }
    void SetCharacterColor(std::size_t i, Color c) override { Colors[i] = c; }
    CancellationToken CharacterColorsToken() const override { return Life.Token(); }
};

TEST_F(TextTweenTest, CharacterColorAnimatorTweensOneCharacter)
{
    Label label;
    CharacterColorAnimator animator(label);
    animator.TweenColor(1, {1, 1, 1, 0}, 0.5).SetEase(Ease::Linear);
    // Five steps fill the 0.5 seconds, so the alpha has reached 0.
    driver.Step(5);
    EXPECT_FLOAT_EQ(label.Colors[1].A, 0);
    EXPECT_FLOAT_EQ(label.Colors[0].A, 1);
    EXPECT_FLOAT_EQ(label.Colors[2].A, 1);
}

}  // namespace
}  // namespace engine

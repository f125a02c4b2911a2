/*
 * Checks the fade's timing in whole frames, at 60 to the second. The fixture loads the real fade
 * scene once, and the tests run its coroutines while reading the image's alpha. Each fade sets its
 * own starting colour, so runs can follow one another on the same component.
 */
#include "game_initializer/SimpleFadeSceneManager.h"

#include <gtest/gtest.h>

#include "engine/core/FrameDriver.h"

namespace oboro {
namespace {

class SimpleFadeTest : public ::testing::Test {
protected:
    SimpleFadeTest()
    {
        world.RegisterScene("SimpleFade", &SimpleFadeSceneManager::Build);
        world.LoadSceneAsync("SimpleFade", engine::LoadMode::Additive);
        // The load is asynchronous: the component can be found only after this step.
        driver.Step();
        fade = world.FindObjectOfType<SimpleFadeSceneManager>();
    }
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    SimpleFadeSceneManager* fade = nullptr;
};

TEST_F(SimpleFadeTest, ProcedureTimingsFollowItsTwoDurations)
{
    struct Case {
        float TransitionDuration;
        float Duration;
        int BlackFrom;         // first frame (after the start) the screen is black
        int ClearingAt;        // a frame at which it is on its way back
        int CompletesOnFrame;  // when Procedure ends, the screen clear
    };
    // The frames add up from the durations: 60 + 6 + 60 = 126. A wait of zero still takes one
    // frame, hence 60 + 1 + 60 = 121 and 1 + 30 + 1 = 32. The last case has no clearing frame to
    // look at, marked by -1.
    const Case cases[] = {
        {1.0f, 0.1f, 60, 70, 126},
        {1.0f, 0.0f, 60, 62, 121},
        {0.0f, 0.5f, 1, -1, 32},
    };
    for (const Case& c : cases) {
        ASSERT_NE(fade, nullptr);
        SimpleFadeArgument argument;
        argument.TransitionDuration = c.TransitionDuration;
        argument.Duration = c.Duration;
        engine::Task<> procedure = fade->Procedure(argument, engine::CancellationSource());
        std::vector<float> alpha;  // alpha[i]: after i frames
        int frames = driver.RunUntil([&] {
            alpha.push_back(fade->image->GetColor().A);
            return procedure.IsCompleted();
        });
        // Guards the indexing below against a procedure that ended too early.
        ASSERT_GT(alpha.size(), static_cast<std::size_t>(c.BlackFrom));
        EXPECT_FLOAT_EQ(alpha[static_cast<std::size_t>(c.BlackFrom)], 1) << c.TransitionDuration << "/" << c.Duration;
        // Together with the check before it, this pins the first black frame exactly: a fade that
        // finished one frame early would fail here.
        EXPECT_LT(alpha[static_cast<std::size_t>(c.BlackFrom - 1)], 1) << c.TransitionDuration << "/" << c.Duration;
        if (c.ClearingAt > 0) {
            float clearing = alpha[static_cast<std::size_t>(c.ClearingAt)];
            EXPECT_GT(clearing, 0) << c.Duration;
            EXPECT_LT(clearing, 1) << c.Duration;
        }
        EXPECT_EQ(frames, c.CompletesOnFrame) << c.TransitionDuration << "/" << c.Duration;
        EXPECT_FLOAT_EQ(fade->image->GetColor().A, 0);
        EXPECT_EQ(fade->image->GetColor().R, 0);
    }
}

TEST_F(SimpleFadeTest, FadeInAndFadeOutAreOneWayEach)
{
    engine::Task<> in = fade->FadeIn(0.5f);
    EXPECT_EQ(driver.RunUntilDone(in), 30);
    EXPECT_FLOAT_EQ(fade->image->GetColor().A, 1);
    // FadeOut sets the image to opaque black itself, so it does not rely on the FadeIn before it.
    engine::Task<> out = fade->FadeOut(0.5f);
    EXPECT_EQ(driver.RunUntilDone(out), 30);
    EXPECT_FLOAT_EQ(fade->image->GetColor().A, 0);
}

}  // namespace
}  // namespace oboro

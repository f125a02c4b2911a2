#include "engine/core/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

class TweenTest : public ::testing::Test {
protected:
    FrameLoop loop;
    // Holds on to the loop, so the loop has to be declared first: members are built in this order
    // and destroyed in reverse. At 0.1 s a step, Step(5) is half a second.
    DeterministicDriver driver{loop, 0.1};
    float value = 0;
    // The getter and the setter both go through the fixture's value, so a test can change the
    // start or watch the result from outside. Two of these running at once would write to the same
    // float.
    TweenHandle FloatTween(float to, double duration)
    {
        return Tweens::To([this] { return value; }, [this](const float& v) { value = v; }, to, duration);
    }
};

TEST_F(TweenTest, EasesAndTheDefault)
{
    struct Case {
        Ease EaseType;
        float AtHalf;
    };
    // Half way through, OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad gives 0.5 * 0.5 = 0.25.
    for (Case c : {Case{Ease::Linear, 0.5f}, Case{Ease::OutQuad, 0.75f}, Case{Ease::InQuad, 0.25f}}) {
        value = 0;
        FloatTween(1, 1.0).SetEase(c.EaseType);
        driver.Step(5);
        EXPECT_NEAR(value, c.AtHalf, 1e-5);
        // Runs the tween to its end, so that it no longer writes when the next case sets the value
        // back to 0.
        driver.Step(5);
        EXPECT_FLOAT_EQ(value, 1);
    }
    value = 0;
    FloatTween(1, 1.0);
    driver.Step(5);
    // This comparison would hold for whichever ease is the default; the check after it pins down
    // which one that is.
    EXPECT_NEAR(value, EaseValue(DefaultEase, 0.5f), 1e-5);
    EXPECT_EQ(DefaultEase, Ease::OutQuad);
}

TEST_F(TweenTest, YoyoLoopValuesAndCompletion)
{
    // The interstitial caption: 10 degrees to 0 in 0.2 s, five times as a yoyo.
    value = 10;
    int completed = 0;
    FloatTween(0, 0.2).SetEase(Ease::Linear).SetLoops(5, LoopType::Yoyo).OnComplete([&] { ++completed; });
    std::vector<float> seen;
    for (int i = 0; i < 10; ++i) {
        driver.Step();
        seen.push_back(value);
    }
    // A run of 0.2 s takes two steps. Odd runs go 10, 5, 0 and even runs go back 0, 5, 10, so the
    // fifth and last run ends at 0.
    std::vector<float> expected = {5, 0, 5, 10, 5, 0, 5, 10, 5, 0};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-4) << "frame " << i + 1;
    // Completion counts once for all five loops, not once for each run.
    EXPECT_EQ(completed, 1);
    driver.Step(5);
    EXPECT_NEAR(value, 0, 1e-4);
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

// An endless tween far shorter than a frame has been through more loops than
// any integer holds: where it is comes from the time within its loop, and a
// loop count past the integers is never cast to one.
TEST_F(TweenTest, AnEndlessTweenOfTinyDurationStaysWithinItsLoop)
{
    // Half-second frames are whole multiples of 2^-64 s: every frame lands
    // on a loop's start, 2^63 loops in after the first.
    DeterministicDriver halfSeconds{loop, 0.5};
    for (LoopType type : {LoopType::Restart, LoopType::Yoyo}) {
        value = 0;
        TweenHandle tween = FloatTween(1, std::ldexp(1.0, -64)).SetEase(Ease::Linear).SetLoops(-1, type);
        for (int frame = 1; frame <= 4; ++frame) {
            halfSeconds.Step();
            EXPECT_EQ(value, 0.0f) << "frame " << frame;
        }
        tween.Kill();
    }
    value = 0;
    TweenHandle tiny = FloatTween(1, 1e-300).SetLoops(-1, LoopType::Yoyo);
    halfSeconds.Step(3);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
    EXPECT_EQ(loop.Tweens().RunningCount(), 1u) << "endless";
    tiny.Kill();
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEndsAndTheFirstStepIsNextFrame)
{
    value = 0;
    FloatTween(10, 1.0).SetEase(Ease::Linear).SetDelay(0.5);
    // The delay is five steps: three pass before the value changes and two after it.
    driver.Step(3);
    value = 5;  // changed during the delay: the tween starts from here
    driver.Step(2);
    // The step that ends the delay does not move the value yet.
    EXPECT_FLOAT_EQ(value, 5);
    driver.Step(5);
    // Half way from 5 to 10. Had the start been read when the tween was made, at 0, this would be
    // 5.
    EXPECT_NEAR(value, 7.5, 1e-4);
    driver.Step(5);
    EXPECT_FLOAT_EQ(value, 10);
}

TEST_F(TweenTest, KillStopsOrCompletesWithTheRightActions)
{
    struct Case {
        KillMode Mode;
        float ExpectedValue;
        std::vector<std::string> ExpectedActions;
    };
    // Three linear steps out of ten bring the value to 3. Stop leaves it there and runs only the
    // kill action; Complete jumps to 10 and runs the complete action before the kill action.
    for (const Case& c : {Case{KillMode::Stop, 3, {"kill"}}, Case{KillMode::Complete, 10, {"complete", "kill"}}}) {
        value = 0;
        std::vector<std::string> actions;
        TweenHandle tween = FloatTween(10, 1.0).SetEase(Ease::Linear);
        tween.OnComplete([&] { actions.push_back("complete"); }).OnKill([&] { actions.push_back("kill"); });
        driver.Step(3);
        tween.Kill(c.Mode);
        EXPECT_FALSE(tween.IsActive());
        // Enough steps to carry a tween that was still alive to 10, which would show in the Stop
        // case.
        driver.Step(10);
        EXPECT_NEAR(value, c.ExpectedValue, 1e-4);
        EXPECT_EQ(actions, c.ExpectedActions);
    }
}

TEST_F(TweenTest, LinkedTweenDiesWithItsObjectWithoutTouchingIt)
{
    // Both objects live on the heap so that they can end in the middle of the test, and the tween
    // holds a plain pointer that does not keep the float alive.
    auto target = std::make_unique<float>(0);
    auto lifetime = std::make_unique<Lifetime>();
    float* raw = target.get();
    bool killed = false;
    Tweens::To([raw] { return *raw; }, [raw](const float& v) { *raw = v; }, 1.0f, 1.0)
        .LinkTo(lifetime->Token())
        .OnKill([&] { killed = true; });
    driver.Step(2);
    // The lifetime has to end before the float is freed, because the link is what keeps the tween
    // from using the pointer afterwards.
    lifetime->End();
    // Dropped at once, and its kill action (which may capture what died)
    // never runs.
    EXPECT_FALSE(killed);
    target.reset();  // freed: the tween must never write again
    lifetime.reset();
    // Two seconds, well past the tween's one second, so a late write or a late kill action would
    // have had its chance.
    driver.Step(20);
    EXPECT_FALSE(killed);
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

TEST_F(TweenTest, SequenceWithDelayLoopsBackwardAsAYoyo)
{
    // A blinking character: visible for d, fades out in 0.5 s, back in on
    // the backward run, then visible for 2d.
    value = 1;
    Sequence sequence;
    // The delay belongs to the run: 1.0 s of waiting and 0.5 s of fading make 1.5 s. Backward, the
    // fade comes first and the wait last, and the next forward run waits again, which gives the 2
    // s of visibility.
    sequence.Append(FloatTween(0, 0.5).SetEase(Ease::Linear).SetDelay(1.0));
    sequence.SetLoops(-1, LoopType::Yoyo);
    std::vector<float> seen;
    for (int i = 0; i < 40; ++i) {
        driver.Step();
        seen.push_back(value);
    }
    // Entry i is the value after i + 1 steps. At 1.3 s the fade is 0.3 / 0.5 = 0.6 done, which
    // leaves 0.4; at 1.7 s the way back is 0.2 / 0.5 = 0.4 done.
    EXPECT_FLOAT_EQ(seen[9], 1);     // 1.0 s: still visible
    EXPECT_NEAR(seen[12], 0.4, 1e-4);  // 1.3 s: fading
    EXPECT_NEAR(seen[14], 0, 1e-4);    // 1.5 s: gone, turning back
    EXPECT_NEAR(seen[16], 0.4, 1e-4);  // 1.7 s: coming back
    EXPECT_FLOAT_EQ(seen[19], 1);      // 2.0 s: visible again
    EXPECT_FLOAT_EQ(seen[38], 1);      // visible for 2 s (until 4.0 s)
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(TweenTest, TweensInASequenceGetTheirActions)
{
    std::vector<std::string> actions;
    float a = 0;
    float b = 0;
    Sequence sequence;
    sequence
        .Append(Tweens::To([&] { return a; }, [&](const float& v) { a = v; }, 1.0f, 0.5)
                    .OnComplete([&] { actions.push_back("a complete"); })
                    .OnKill([&] { actions.push_back("a kill"); }))
        .Append(Tweens::To([&] { return b; }, [&](const float& v) { b = v; }, 1.0f, 0.5)
                    .OnComplete([&] { actions.push_back("b complete"); })
                    .OnKill([&] { actions.push_back("b kill"); }));
    sequence.Handle().OnComplete([&] { actions.push_back("sequence complete"); });
    // The first tween ends at 0.5 s and gets its complete action at once, but its kill action
    // waits for the whole sequence.
    driver.Advance(0.6);
    EXPECT_EQ(actions, (std::vector<std::string>{"a complete"}));
    // At 1.1 s in total the sequence is over: both kill actions run in order, ahead of the
    // sequence's own complete action.
    driver.Advance(0.5);
    EXPECT_EQ(actions, (std::vector<std::string>{"a complete", "b complete", "a kill", "b kill", "sequence complete"}));

    // Killed half way: the one that did not finish gets only its kill.
    actions.clear();
    Sequence killed;
    killed.Append(Tweens::To([&] { return a; }, [&](const float& v) { a = v; }, 0.0f, 1.0)
                      .OnComplete([&] { actions.push_back("c complete"); })
                      .OnKill([&] { actions.push_back("c kill"); }));
    driver.Advance(0.5);
    killed.Handle().Kill();
    EXPECT_EQ(actions, (std::vector<std::string>{"c kill"}));
}

TEST_F(TweenTest, AThrowingActionIsLoggedAndTheRestRun)
{
    // Has to exist before the loop advances, so that the message logged for the exception is
    // caught.
    LogCapture log;
    float v = 0;
    bool otherDone = false;
    Tweens::To([&] { return v; }, [&](const float& x) { v = x; }, 1.0f, 0.1)
        .OnComplete([] { throw std::runtime_error("The portrait is gone."); });
    // Ends at the same time as the throwing tween and was made after it, so its action runs only
    // if the exception did not cut the round short. Its setter does nothing because only the
    // completion matters.
    Tweens::To([&] { return v; }, [&](const float&) {}, 1.0f, 0.1).OnComplete([&] { otherDone = true; });
    driver.Advance(0.2);
    EXPECT_TRUE(otherDone);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A tween's OnComplete action: The portrait is gone."));
}

}  // namespace
}  // namespace engine

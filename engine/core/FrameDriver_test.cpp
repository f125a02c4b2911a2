// Sleeping between frames: what the loop reports as due, and the real-time
// driver blocking on it until woken.

#include "engine/core/FrameDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/core/Tween.h"

namespace engine {
namespace {

constexpr double Never = std::numeric_limits<double>::infinity();

TEST(Sleeping, WhatIsDueAfterAQuietFrame)
{
    struct Case {
        const char* Name;
        std::function<Task<>(float& value)> Start;
        double Due;  // after one more quiet frame
    };
    const Case cases[] = {
        {"nothing", [](float&) -> Task<> { co_return; }, Never},
        {"a 2 s delay", [](float&) -> Task<> { co_await Delay(2); }, 2.0 - 3.0 / 60},
        {"a real-time delay", [](float&) -> Task<> { co_await Delay(3, {}, TimeKind::Unscaled); }, 3.0 - 3.0 / 60},
        {"a frame wait", [](float&) -> Task<> { co_await DelayFrames(30); }, 0},
        {"a predicate", [](float&) -> Task<> { co_await WaitUntil([] { return false; }); }, Never},
        {"a tween",
         [](float& value) -> Task<> {
             Tweens::To([&value] { return value; }, [&value](const float& v) { value = v; }, 1.0f, 5.0);
             co_return;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FrameLoop loop;
        DeterministicDriver driver(loop);
        float value = 0;
        Task<> task = c.Start(value);
        driver.Step(2);
        loop.ClearRedrawRequest();
        driver.Step();  // a frame that changes nothing on screen
        double due = loop.SecondsUntilDue();
        if (std::isinf(c.Due)) {
            EXPECT_TRUE(std::isinf(due)) << due;
        } else {
            EXPECT_NEAR(due, c.Due, 1e-6);
        }
    }
}

TEST(Sleeping, ActivityTimeScaleAndProbesDecideWhatIsDue)
{
    FrameLoop loop;
    DeterministicDriver driver(loop);
    Task<> task = Async([]() -> Task<> { co_await Delay(2); });
    driver.Step();
    loop.ClearRedrawRequest();
    driver.Step();
    EXPECT_NEAR(loop.SecondsUntilDue(), 2.0 - 2.0 / 60, 1e-6);
    // Game time at half speed: twice the real time.
    loop.SetTimeScale(0.5);
    EXPECT_NEAR(loop.SecondsUntilDue(), 2 * (2.0 - 2.0 / 60), 1e-6);
    // Stopped game time never ends a game-time delay.
    loop.SetTimeScale(0);
    EXPECT_TRUE(std::isinf(loop.SecondsUntilDue()));
    loop.SetTimeScale(1);

    // Input or queued work noted: the next frame runs at once, and the one
    // after it may sleep again.
    loop.NoteActivity();
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    driver.Step();
    EXPECT_GT(loop.SecondsUntilDue(), 1);
    // A redraw asked for in a frame keeps the next frame.
    int redraw = loop.AddStageCallback(FrameStage::Update, [&] { loop.RequestRedraw(); });
    driver.Step();
    loop.ClearRedrawRequest();
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    loop.RemoveStageCallback(redraw);
    driver.Step();

    double soundEnds = 0.25;
    int probe = loop.AddDueProbe([&] { return soundEnds; });
    EXPECT_DOUBLE_EQ(loop.SecondsUntilDue(), 0.25);
    soundEnds = -1;  // overdue counts as now
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    loop.RemoveDueProbe(probe);
    bool loading = true;
    int work = loop.AddWorkProbe([&] { return loading; });
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    loop.RemoveWorkProbe(work);
}

TEST(Sleeping, RealTimeDriverWaitsUntilTheNextDelayEnds)
{
    FrameLoop loop;
    bool ended = false;
    Task<> task = Async([&]() -> Task<> {
        co_await Delay(30);
        ended = true;
    });
    // What a renderer does with a redraw request.
    loop.AddStageCallback(FrameStage::Render, [&] { loop.ClearRedrawRequest(); });
    RealTimeDriver driver(loop);
    std::vector<double> asked;
    // Returns at once: the driver must ask again for what is left, never
    // run the delay out by stepping frames.
    driver.SetIdleWait([&](double seconds) { asked.push_back(seconds); });
    driver.Run([&] { return asked.size() < 3; });
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_GT(asked[0], 29);
    EXPECT_LE(asked[0], 30);
    EXPECT_FALSE(ended);
    EXPECT_LT(driver.Frames(), 10u);  // the frames of the first second were not run out
}

TEST(Sleeping, RealTimeDriverSleepsUntilAnotherThreadWakesIt)
{
    FrameLoop loop;
    std::shared_ptr<WakeSignal> wake = loop.Wake();
    std::mutex mutex;
    std::condition_variable changed;
    int idleWaits = 0;
    bool woken = false;
    loop.AddStageCallback(FrameStage::Render, [&] { loop.ClearRedrawRequest(); });
    RealTimeDriver driver(loop);
    driver.SetIdleWait([&](double seconds) {
        EXPECT_TRUE(std::isinf(seconds));
        {
            std::lock_guard lock(mutex);
            ++idleWaits;
        }
        changed.notify_all();
        // Bounded only so that a broken wake fails instead of hanging.
        woken = wake->WaitFor(120);
    });
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return idleWaits > 0; });
        lock.unlock();
        wake->Notify();
    });
    driver.Run([&] { return idleWaits == 0; });
    worker.join();
    EXPECT_TRUE(woken);
    EXPECT_EQ(idleWaits, 1);
    EXPECT_EQ(wake->NotifyCount(), 1u);
    // A notification nobody waited for ends the next wait at once.
    wake->Notify();
    EXPECT_TRUE(wake->WaitFor(120));
    EXPECT_FALSE(wake->WaitFor(0));
}

}  // namespace
}  // namespace engine

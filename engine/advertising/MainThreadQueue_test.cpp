/*
 * Checks the queue against a real frame loop, once with a driver that sleeps in real time while a
 * second thread posts, and once with hand-stepped frames on a single thread.
 */
#include "engine/advertising/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "engine/core/FrameDriver.h"

namespace engine {
namespace {

TEST(MainThreadQueue, APostFromAnotherThreadWakesTheSleepingLoopAndRunsInTheFrameAfter)
{
    FrameLoop loop;
    // With no renderer here, the test clears redraw requests itself so that the loop can become
    // idle.
    loop.AddStageCallback(FrameStage::Render, [&] { loop.ClearRedrawRequest(); });
    MainThreadQueue queue(loop);
    std::mutex mutex;
    std::condition_variable changed;
    bool sleeping = false;
    bool ran = false;
    std::thread::id ranOn;
    RealTimeDriver driver(loop);
    driver.SetIdleWait([&](double seconds) {
        {
            std::lock_guard lock(mutex);
            sleeping = true;
        }
        changed.notify_all();
        // Bounded only so that a broken wake fails instead of hanging.
        EXPECT_TRUE(loop.Wake()->WaitFor(seconds > 120 ? 120 : seconds));
    });
    std::thread worker([&, handle = queue.Handle()] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return sleeping; });
        lock.unlock();
        handle.Post([&] {
            // Needs no lock: the action runs on the thread inside driver.Run, the same one that
            // reads ran.
            ran = true;
            ranOn = std::this_thread::get_id();
        });
    });
    driver.Run([&] { return !ran; });
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Exactly one sleep: the post ended it, and the action had run before the loop could idle
    // again.
    EXPECT_EQ(driver.IdleWaits(), 1u);
}

TEST(MainThreadQueue, QueuedWorkKeepsTheLoopAwakeUntilItHasRun)
{
    FrameLoop loop;
    DeterministicDriver driver(loop);
    MainThreadQueue queue(loop);
    loop.ClearRedrawRequest();
    driver.Step(2);
    EXPECT_FALSE(loop.HasPendingWork());
    int runs = 0;
    queue.Post([&] { ++runs; });
    EXPECT_TRUE(loop.HasPendingWork());
    // Zero means the next frame is due at once, so the queued action is not left waiting through a
    // sleep.
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    driver.Step();
    EXPECT_EQ(runs, 1);
    // The frame that ran it counts as active: one more frame for whatever it started.
    EXPECT_EQ(loop.SecondsUntilDue(), 0);
    driver.Step();
    EXPECT_FALSE(loop.HasPendingWork());
    EXPECT_GT(loop.SecondsUntilDue(), 1e9);
}

}  // namespace
}  // namespace engine

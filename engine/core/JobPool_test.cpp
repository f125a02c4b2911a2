#include "engine/core/JobPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

TEST(JobPool, ASynchronousPoolRunsNothingUntilAskedThenHighJobsFirstEachInTurn)
{
    std::unique_ptr<JobPool> pool = JobPool::Synchronous();
    JobGroup group(*pool, "the test");
    std::vector<std::string> ran;
    group.Submit(JobPriority::Low, [&] { ran.push_back("ahead 1"); });
    group.Submit(JobPriority::High, [&] {
        ran.push_back("now 1");
        group.Submit(JobPriority::Low, [&] { ran.push_back("submitted by a job"); });
    });
    group.Submit(JobPriority::Low, [&] { ran.push_back("ahead 2"); });
    group.Submit(JobPriority::High, [&] { ran.push_back("now 2"); });
    EXPECT_TRUE(ran.empty());
    pool->RunQueued();
    EXPECT_EQ(ran, (std::vector<std::string>{"now 1", "now 2", "ahead 1", "ahead 2", "submitted by a job"}));
}

TEST(JobPool, AJobThatThrowsEndsAloneLoggedAndCounted)
{
    LogCapture log;
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        std::promise<void> next;
        std::unique_ptr<JobPool> pool = threads == 0 ? JobPool::Synchronous() : std::make_unique<JobPool>(threads);
        JobGroup group(*pool, "picture decoding");
        group.Submit(JobPriority::Low, [] { throw std::bad_alloc(); });
        group.Submit(JobPriority::Low, [] { throw 7; });
        group.Submit(JobPriority::Low, [&] { next.set_value(); });
        pool->RunQueued();
        next.get_future().wait();  // the worker went on after both
        EXPECT_EQ(pool->FailedJobs(), 2u);
        group.ReportFailures();
        EXPECT_TRUE(log.Contains(LogLevel::Error, "A job of picture decoding failed: std::bad_alloc"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "A job of picture decoding failed: an exception that is not a std::exception"));
        log.Clear();
    }
}

TEST(JobPool, AGroupDestroyedDropsItsJobsNotStartedAndLeavesOthers)
{
    std::unique_ptr<JobPool> pool = JobPool::Synchronous();
    JobGroup kept(*pool, "kept");
    std::vector<std::string> ran;
    {
        JobGroup gone(*pool, "gone");
        gone.Submit(JobPriority::High, [&] { ran.push_back("gone"); });
        kept.Submit(JobPriority::Low, [&] { ran.push_back("kept"); });
    }
    pool->RunQueued();
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

// Work ahead takes at most all workers but one: a job wanted now runs while
// it is busy, and a second job ahead waits.
TEST(JobPool, AHighJobNeverWaitsForWorkAhead)
{
    // Made before the pool, so that they outlive the jobs that use them.
    std::promise<void> aheadStarted, release, nowDone;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> secondAheadRan = false;
    JobPool pool(2);
    JobGroup group(pool, "the test");
    group.Submit(JobPriority::Low, [&] {
        aheadStarted.set_value();
        released.wait();
    });
    aheadStarted.get_future().wait();
    group.Submit(JobPriority::Low, [&] { secondAheadRan = true; });
    group.Submit(JobPriority::High, [&] { nowDone.set_value(); });
    nowDone.get_future().wait();
    EXPECT_FALSE(secondAheadRan) << "the only worker for work ahead is busy";
    release.set_value();
}

}  // namespace
}  // namespace engine

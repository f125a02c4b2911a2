#pragma once
// The advertising network's worker thread and its clock.
//
// Model
// - One worker thread runs jobs in the order of their due time (ties: the
//   order they were posted). Post() may be called from any thread, the
//   worker included. The destructor stops the worker and joins it; jobs not
//   yet run are dropped, never run.
// - The clock is injected. AdClock::Steady is real time: a job posted with a
//   delay of d runs about d seconds later. AdClock::Manual is a test clock
//   that moves only in Advance(); jobs still run on the worker thread, but
//   the call that makes a job due (a Post with no delay, or Advance) returns
//   only after the worker has run every job that is due by then, including
//   jobs those jobs posted. So a test knows exactly which events have been
//   raised, without sleeping and without races.
// - A job that throws is counted (FailedJobCount) and the worker goes on:
//   the runtime log belongs to the frame-loop thread.
// - The browser build has no threads (AdSchedulerBrowser.cpp): there the
//   frame loop is the worker. The network calls RunDueJobsOnFrameLoop() in
//   every update stage, which runs the due jobs in the same order; the
//   manual clock runs them inside Post and Advance, as it settles here.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace engine {

enum class AdClock { Steady, Manual };

class AdScheduler {
public:
    explicit AdScheduler(AdClock clock);
    ~AdScheduler();
    AdScheduler(const AdScheduler&) = delete;
    AdScheduler& operator=(const AdScheduler&) = delete;

    AdClock Clock() const { return _clock; }
    // Seconds on the scheduler's clock since it was made.
    double Now() const;
    void Post(double delaySeconds, std::function<void()> job);

    // Manual clock only (std::logic_error otherwise): moves the clock on and
    // returns once every job due by the new time has run.
    void Advance(double seconds);
    // Manual clock only: returns once every job due now has run.
    void RunDueJobs() { Advance(0); }

    // Browser build only: runs every job due now, on the calling thread.
    void RunDueJobsOnFrameLoop();
#ifdef __EMSCRIPTEN__
    // Seconds from now until the first queued job is due (0 when one is
    // due, infinity when none waits): the browser's frame loop sleeps until
    // then. (On the desktop the worker wakes the loop when a job's work is
    // handed back.)
    double SecondsUntilNextJob() const;
#endif

    bool IsWorkerThread() const { return std::this_thread::get_id() == _worker.get_id(); }
    std::thread::id WorkerThreadId() const { return _worker.get_id(); }
    int FailedJobCount() const { return _failedJobs.load(); }

private:
    struct Job {
        double Due;
        std::uint64_t Sequence;
        std::function<void()> Run;
    };
    struct LaterFirst {
        bool operator()(const Job& a, const Job& b) const
        {
            return a.Due != b.Due ? a.Due > b.Due : a.Sequence > b.Sequence;
        }
    };
    double NowLocked() const;
    bool HasDueJobLocked() const;
    void WaitUntilSettledLocked(std::unique_lock<std::mutex>& lock);
    void WorkerLoop();

    const AdClock _clock;
    const std::chrono::steady_clock::time_point _start;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _settled;
    std::priority_queue<Job, std::vector<Job>, LaterFirst> _jobs;
    std::uint64_t _nextSequence = 0;
    double _manualNow = 0;
    bool _running = false;
    bool _stopping = false;
    std::atomic<int> _failedJobs{0};
    std::thread _worker;
};

}  // namespace engine

#include "engine/advertising/AdScheduler.h"

#include <stdexcept>

// The browser build has its own (AdSchedulerBrowser.cpp).
#ifndef __EMSCRIPTEN__

namespace engine {

AdScheduler::AdScheduler(AdClock clock)
    : _clock(clock)
    , _start(std::chrono::steady_clock::now())
{
    // Started last, once every member it reads exists.
    _worker = std::thread([this] { WorkerLoop(); });
}

AdScheduler::~AdScheduler()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _worker.join();
}

double AdScheduler::NowLocked() const
{
    if (_clock == AdClock::Manual) {
        return _manualNow;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

double AdScheduler::Now() const
{
    std::lock_guard lock(_mutex);
    return NowLocked();
}

bool AdScheduler::HasDueJobLocked() const { return !_jobs.empty() && _jobs.top().Due <= NowLocked(); }

void AdScheduler::Post(double delaySeconds, std::function<void()> job)
{
    std::unique_lock lock(_mutex);
    if (_stopping) {
        return;
    }
    _jobs.push(Job{NowLocked() + (delaySeconds > 0 ? delaySeconds : 0), _nextSequence++, std::move(job)});
    _wake.notify_all();
    // The worker itself must not wait for itself; its own posts are picked
    // up by the settling wait of whoever made the running job due.
    if (_clock == AdClock::Manual && !IsWorkerThread()) {
        WaitUntilSettledLocked(lock);
    }
}

void AdScheduler::Advance(double seconds)
{
    if (_clock != AdClock::Manual) {
        throw std::logic_error("AdScheduler::Advance needs the manual clock.");
    }
    if (IsWorkerThread()) {
        throw std::logic_error("AdScheduler::Advance cannot be called from a job.");
    }
    std::unique_lock lock(_mutex);
    if (seconds > 0) {
        _manualNow += seconds;
    }
    _wake.notify_all();
    WaitUntilSettledLocked(lock);
}

void AdScheduler::WaitUntilSettledLocked(std::unique_lock<std::mutex>& lock)
{
    _settled.wait(lock, [this] { return _stopping || (!_running && !HasDueJobLocked()); });
}

void AdScheduler::WorkerLoop()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (HasDueJobLocked()) {
            Job job = std::move(const_cast<Job&>(_jobs.top()));
            _jobs.pop();
            _running = true;
            lock.unlock();
            try {
                job.Run();
            } catch (...) {
                ++_failedJobs;
            }
            // The job's captures go before the settled signal, so whoever
            // waits for it sees their effects complete.
            job.Run = nullptr;
            lock.lock();
            _running = false;
            continue;
        }
        _settled.notify_all();
        if (_jobs.empty() || _clock == AdClock::Manual) {
            _wake.wait(lock);
        } else {
            double wait = _jobs.top().Due - NowLocked();
            _wake.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
    _settled.notify_all();
}

}  // namespace engine

#endif  // __EMSCRIPTEN__

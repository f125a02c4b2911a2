// The advertising scheduler of the browser build, which has no threads: the
// jobs wait in the same queue, ordered by due time and then by posting, and
// the frame loop runs the due ones (AdNetwork calls RunDueJobsOnFrameLoop in
// every update stage). A job that a running job posts with no delay runs in
// the same pass, as the worker would run it next.
#ifdef __EMSCRIPTEN__

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/advertising/AdScheduler.h"

namespace engine {

AdScheduler::AdScheduler(AdClock clock)
    : _clock(clock)
    , _start(std::chrono::steady_clock::now())
{
}

AdScheduler::~AdScheduler()
{
    _stopping = true;
}

double AdScheduler::NowLocked() const
{
    if (_clock == AdClock::Manual) {
        return _manualNow;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

double AdScheduler::Now() const { return NowLocked(); }

bool AdScheduler::HasDueJobLocked() const { return !_jobs.empty() && _jobs.top().Due <= NowLocked(); }

double AdScheduler::SecondsUntilNextJob() const
{
    if (_stopping || _jobs.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    return std::max(0.0, _jobs.top().Due - NowLocked());
}

void AdScheduler::Post(double delaySeconds, std::function<void()> job)
{
    if (_stopping) {
        return;
    }
    _jobs.push(Job{NowLocked() + (delaySeconds > 0 ? delaySeconds : 0), _nextSequence++, std::move(job)});
    if (_clock == AdClock::Manual) {
        RunDueJobsOnFrameLoop();
    }
}

void AdScheduler::Advance(double seconds)
{
    if (_clock != AdClock::Manual) {
        throw std::logic_error("AdScheduler::Advance needs the manual clock.");
    }
    if (_running) {
        throw std::logic_error("AdScheduler::Advance cannot be called from a job.");
    }
    if (seconds > 0) {
        _manualNow += seconds;
    }
    RunDueJobsOnFrameLoop();
}

void AdScheduler::RunDueJobsOnFrameLoop()
{
    // A job that posts runs the queue from inside itself no deeper: the
    // outer pass picks the new job up.
    if (_running) {
        return;
    }
    while (!_stopping && HasDueJobLocked()) {
        Job job = std::move(const_cast<Job&>(_jobs.top()));
        _jobs.pop();
        _running = true;
        try {
            job.Run();
        } catch (...) {
            ++_failedJobs;
        }
        job.Run = nullptr;
        _running = false;
    }
}

void AdScheduler::WaitUntilSettledLocked(std::unique_lock<std::mutex>&) {}

void AdScheduler::WorkerLoop() {}

}  // namespace engine

#endif  // __EMSCRIPTEN__

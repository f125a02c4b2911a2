#include "engine/core/JobPool.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"

namespace engine {

JobPool::JobPool(int threads, std::function<void()> atThreadEnd)
    : _atThreadEnd(std::move(atThreadEnd))
{
    _lowLimit = std::max(1, threads - 1);
#ifndef __EMSCRIPTEN__
    for (int i = 0; i < threads; ++i) {
        _workers.emplace_back([this] { WorkerLoop(); });
    }
#endif
}

std::unique_ptr<JobPool> JobPool::Synchronous() { return std::make_unique<JobPool>(0); }

JobPool::~JobPool()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _high.clear();
        _low.clear();
    }
    _changed.notify_all();
    for (std::thread& worker : _workers) {
        worker.join();
    }
}

void JobPool::Submit(JobGroup& group, JobPriority priority, std::function<void()> run)
{
    {
        std::lock_guard lock(_mutex);
        (priority == JobPriority::High ? _high : _low).push_back({&group, std::move(run), false});
    }
    _changed.notify_all();
}

bool JobPool::TakeNext(Job& job, bool onWorker)
{
    if (!_high.empty()) {
        job = std::move(_high.front());
        _high.pop_front();
        job.Low = false;
        return true;
    }
    if (!_low.empty() && (!onWorker || _lowRunning < _lowLimit)) {
        job = std::move(_low.front());
        _low.pop_front();
        job.Low = true;
        return true;
    }
    return false;
}

void JobPool::RunOne(Job& job)
{
    std::string failure;
    try {
        job.Run();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception that is not a std::exception";
    }
    job.Run = nullptr;  // what it holds goes before the owner may
    if (!failure.empty()) {
        std::lock_guard lock(_mutex);
        ++_failed;
        job.Group->_failures.push_back(std::move(failure));
    }
}

void JobPool::WorkerLoop()
{
    struct ThreadEnd {
        const std::function<void()>& Run;
        ~ThreadEnd()
        {
            if (Run) {
                Run();
            }
        }
    } threadEnd{_atThreadEnd};
    std::unique_lock lock(_mutex);
    while (true) {
        Job job;
        _changed.wait(lock, [&] { return _stopping || TakeNext(job, true); });
        if (_stopping) {
            return;
        }
        _lowRunning += job.Low ? 1 : 0;
        _running.push_back(job.Group);
        lock.unlock();
        RunOne(job);
        lock.lock();
        _lowRunning -= job.Low ? 1 : 0;
        _running.erase(std::find(_running.begin(), _running.end(), job.Group));
        _changed.notify_all();
    }
}

void JobPool::RunQueued()
{
    if (!IsSynchronous()) {
        return;
    }
    std::unique_lock lock(_mutex);
    Job job;
    while (TakeNext(job, false)) {
        _running.push_back(job.Group);
        lock.unlock();
        RunOne(job);
        lock.lock();
        _running.erase(std::find(_running.begin(), _running.end(), job.Group));
        _changed.notify_all();
    }
}

std::uint64_t JobPool::FailedJobs() const
{
    std::lock_guard lock(_mutex);
    return _failed;
}

void JobPool::Forget(JobGroup& group)
{
    std::unique_lock lock(_mutex);
    auto mine = [&](const Job& job) { return job.Group == &group; };
    _high.erase(std::remove_if(_high.begin(), _high.end(), mine), _high.end());
    _low.erase(std::remove_if(_low.begin(), _low.end(), mine), _low.end());
    _changed.wait(lock, [&] { return std::find(_running.begin(), _running.end(), &group) == _running.end(); });
}

JobGroup::JobGroup(JobPool& pool, std::string name)
    : _pool(pool)
    , _name(std::move(name))
{
}

JobGroup::~JobGroup()
{
    _pool.Forget(*this);
    ReportFailures();
}

void JobGroup::ReportFailures()
{
    std::vector<std::string> failures;
    {
        std::lock_guard lock(_pool._mutex);
        failures.swap(_failures);
    }
    for (const std::string& failure : failures) {
        Log::Error("A job of " + _name + " failed: " + failure);
    }
}

}  // namespace engine

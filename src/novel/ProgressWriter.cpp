#include "novel/ProgressWriter.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"

namespace oboro {

ProgressWriter::ProgressWriter()
{
#ifndef __EMSCRIPTEN__
    _thread = std::thread([this] { Run(); });
#endif
}

ProgressWriter::~ProgressWriter()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
    LogFailures();
}

void ProgressWriter::Post(std::string name, std::function<void()> write, WriteOrder order)
{
    LogFailures();
#ifdef __EMSCRIPTEN__
    try {
        write();
    } catch (const std::exception& error) {
        engine::Log::Error("Progress : " + name + ": " + error.what());
    }
#else
    {
        std::lock_guard lock(_mutex);
        auto same = std::find_if(_pending.begin(), _pending.end(), [&](const Pending& job) { return job.Name == name; });
        if (same != _pending.end() && (order == WriteOrder::Queued || same->Order == WriteOrder::First)) {
            same->Write = std::move(write);
        } else {
            if (same != _pending.end()) {
                _pending.erase(same);  // moves up, as the newer write
            }
            auto at = order == WriteOrder::Queued
                          ? _pending.end()
                          : std::find_if(_pending.begin(), _pending.end(),
                                         [](const Pending& job) { return job.Order == WriteOrder::Queued; });
            _pending.insert(at, Pending{std::move(name), std::move(write), order});
        }
    }
    _wake.notify_one();
#endif
}

void ProgressWriter::Drain()
{
    {
        std::unique_lock lock(_mutex);
        _idle.wait(lock, [this] { return _pending.empty() && !_writing; });
    }
    LogFailures();
}

bool ProgressWriter::IsBusy() const
{
    std::lock_guard lock(_mutex);
    return !_pending.empty() || _writing;
}

void ProgressWriter::Run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_pending.empty(); });
        if (_pending.empty()) {
            return;  // stopping, and everything is written
        }
        std::string name = std::move(_pending.front().Name);
        std::function<void()> write = std::move(_pending.front().Write);
        _pending.erase(_pending.begin());
        _writing = true;
        lock.unlock();
        std::string failure;
        try {
            write();
        } catch (const std::exception& error) {
            failure = name + ": " + error.what();
        }
        write = nullptr;
        lock.lock();
        _writing = false;
        if (!failure.empty()) {
            _failures.push_back(std::move(failure));
        }
        if (_pending.empty()) {
            _idle.notify_all();
        }
    }
}

void ProgressWriter::LogFailures()
{
    std::vector<std::string> failures;
    {
        std::lock_guard lock(_mutex);
        failures.swap(_failures);
    }
    for (const std::string& failure : failures) {
        engine::Log::Error("Progress : " + failure);
    }
}

}  // namespace oboro

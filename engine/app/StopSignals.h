#pragma once
// SIGINT and SIGTERM while the game runs: the run ends cleanly.
//
// While a StopSignals lives, the first SIGINT or SIGTERM calls `onStop` on
// a thread of its own (the handler itself only writes a byte to a pipe, the
// one thing a handler may safely do); the program asks its loop to stop
// there and wakes it, so the frame in progress ends and everything is torn
// down in order, stores flushed, whether a window is open or not. A second
// signal of either kind ends the process at once, as if nothing were
// installed. The handlers in place before are restored at destruction.
//
// One instance at a time (the handlers are the process's). In the browser
// there are no signals and this does nothing.

#include <atomic>
#include <functional>
#include <thread>

namespace engine {

class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop (SIGINT or SIGTERM), or 0.
    int Received() const { return _received.load(); }

private:
    void Watch();

    std::function<void()> _onStop;
    std::atomic<int> _received{0};
#ifndef __EMSCRIPTEN__
    // The page has no signals: no pipe and no watcher there.
    int _pipe[2] = {-1, -1};
    std::thread _watcher;
#endif
};

}  // namespace engine

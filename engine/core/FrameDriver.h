#pragma once
// Frame drivers: what calls FrameLoop::RunFrame.
//
// - DeterministicDriver (tests, headless tools): every Step() is exactly one
//   frame of a fixed step (1/60 s by default); no clock, no sleeping. Its
//   Run helpers fail loudly with DeadlockError when the awaited thing has not
//   happened and nothing is left that could make it happen (no wait, tween
//   or scene operation pending): such a test would hang forever otherwise.
// - RealTimeDriver (the game): paces frames at 60 Hz against the steady
//   clock and sleeps between them; never a busy loop. Each frame's step is
//   the measured time since the last, capped so that a stall (a debugger, a
//   suspended laptop) does not fast-forward the game. When the loop has
//   nothing due within the next frame (FrameLoop::SecondsUntilDue) the
//   driver calls the idle wait, which blocks until that time, an event or a
//   wake; the frame after it steps by the time really slept, so a long delay
//   ends on time.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/FrameLoop.h"
#include "engine/core/Task.h"

namespace engine {

class DeadlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DeterministicDriver {
public:
    explicit DeterministicDriver(FrameLoop& loop, double step = 1.0 / 60.0)
        : _loop(loop)
        , _step(step)
    {
    }

    double StepSeconds() const { return _step; }
    FrameLoop& Loop() const { return _loop; }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            _loop.RunFrame(_step);
        }
    }
    // Steps whole frames covering `seconds` (1.0 s = 60 frames at 60 Hz).
    void Advance(double seconds) { Step(FramesFor(seconds)); }
    int FramesFor(double seconds) const { return static_cast<int>(seconds / _step + 0.5); }

    // Steps until the condition holds; returns the frames stepped.
    int RunUntil(const std::function<bool()>& condition, double maxSeconds = 600)
    {
        int frames = 0;
        int limit = FramesFor(maxSeconds);
        while (!condition()) {
            if (!_loop.HasPendingWork()) {
                throw DeadlockError("Nothing is pending that could make the condition true: it would wait forever.");
            }
            if (frames >= limit) {
                throw DeadlockError("The condition did not hold within " + std::to_string(maxSeconds) + " s.");
            }
            Step();
            ++frames;
        }
        return frames;
    }
    template <class T>
    int RunUntilDone(const Task<T>& task, double maxSeconds = 600)
    {
        return RunUntil([&task] { return task.IsCompleted(); }, maxSeconds);
    }

private:
    FrameLoop& _loop;
    double _step;
};

class RealTimeDriver {
public:
    // Blocks for up to the given seconds (infinity: until woken); returns
    // early on an event or a wake.
    using IdleWait = std::function<void(double seconds)>;

    explicit RealTimeDriver(FrameLoop& loop, double framesPerSecond = 60)
        : _loop(loop)
        , _period(1.0 / framesPerSecond)
    {
    }
    // Without an idle wait the driver never blocks for longer than a frame.
    void SetIdleWait(IdleWait wait) { _idleWait = std::move(wait); }
    // Runs frames until `keepRunning` returns false.
    void Run(const std::function<bool()>& keepRunning);
    // Frames run, and how many of them followed an idle wait.
    std::uint64_t Frames() const { return _frames; }
    std::uint64_t IdleWaits() const { return _idleWaits; }

private:
    FrameLoop& _loop;
    double _period;
    IdleWait _idleWait;
    std::uint64_t _frames = 0;
    std::uint64_t _idleWaits = 0;
};

}  // namespace engine

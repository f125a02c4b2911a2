#include "engine/core/FrameDriver.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace engine {

void RealTimeDriver::Run(const std::function<bool()>& keepRunning)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(_period));
    // A frame never advances the game by more than this, however long the
    // process was stopped.
    constexpr double maximumStep = 0.1;
    auto last = Clock::now();
    auto next = last + period;
    // The longest step the next frame may take: more than maximumStep only
    // after an idle wait, by the time it was meant to last.
    double longestStep = maximumStep;
    while (keepRunning()) {
        auto now = Clock::now();
        double step = std::chrono::duration<double>(now - last).count();
        last = now;
        _loop.RunFrame(std::clamp(step, 0.0, longestStep));
        ++_frames;
        longestStep = maximumStep;
        now = Clock::now();
        double due = _idleWait ? _loop.SecondsUntilDue() : 0;
        if (due > 2 * _period && keepRunning()) {
            // Nothing to do for a while: block until then, an event or a wake.
            ++_idleWaits;
            _idleWait(due);
            longestStep = std::isinf(due) ? maximumStep : due + maximumStep;
            // Whatever ended the wait is handled by a frame now.
            next = Clock::now() + period;
            continue;
        }
        if (next > now) {
            std::this_thread::sleep_until(next);
            next += period;
        } else {
            // Fell behind: start the schedule again from now rather than
            // running a burst of frames to catch up.
            next = now + period;
        }
    }
}

}  // namespace engine

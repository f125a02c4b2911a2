#include "engine/core/FrameDriver.h"

#include <algorithm>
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
    while (keepRunning()) {
        auto now = Clock::now();
        double step = std::chrono::duration<double>(now - last).count();
        last = now;
        _loop.RunFrame(std::clamp(step, 0.0, maximumStep));
        now = Clock::now();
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

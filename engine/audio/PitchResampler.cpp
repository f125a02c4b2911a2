/*
 * Blends, for each output frame, the two input frames around its read position, channel by channel
 * so that interleaved samples stay apart.
 */
#include "engine/audio/PitchResampler.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::vector<std::int16_t> ResampleForPitch(std::span<const std::int16_t> samples, int channels, double pitch)
{
    // Written as a negated comparison so that a NaN pitch is refused along with zero and negative
    // ones.
    if (channels <= 0 || !(pitch > 0)) {
        return {};
    }
    const std::size_t width = static_cast<std::size_t>(channels);
    const std::size_t inputFrames = samples.size() / width;
    if (inputFrames == 0) {
        return {};
    }
    const std::size_t outputFrames =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(static_cast<double>(inputFrames) / pitch)));
    std::vector<std::int16_t> output(outputFrames * width);
    for (std::size_t frame = 0; frame < outputFrames; ++frame) {
        const double position = static_cast<double>(frame) * pitch;
        // Both neighbours stop at the last frame: four frames at pitch 0.5 give eight, and frame 7
        // reads position 3.5, where both are frame 3, so its value is held.
        const std::size_t before = std::min(static_cast<std::size_t>(position), inputFrames - 1);
        const std::size_t after = std::min(before + 1, inputFrames - 1);
        const double weight = position - static_cast<double>(before);
        for (std::size_t channel = 0; channel < width; ++channel) {
            const double a = samples[before * width + channel];
            const double b = samples[after * width + channel];
            output[frame * width + channel] = static_cast<std::int16_t>(std::lround(a + (b - a) * weight));
        }
    }
    return output;
}

}  // namespace engine

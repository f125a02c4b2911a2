#pragma once
// Pitch by resampling.
//
// The mixer plays every chunk at the device's rate, so a sound is made higher
// or lower by building a copy with fewer or more frames, read from the
// original at `pitch` frames per output frame with linear interpolation.
// Pitch 2 is an octave up and half as long. Going up this way aliases a
// little; that is fine for effects and for the small pitch changes the game
// uses.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// samples: interleaved frames of `channels` samples each. Returns at least
// one frame for non-empty input.
std::vector<std::int16_t> ResampleForPitch(std::span<const std::int16_t> samples, int channels, double pitch);

}  // namespace engine

#include "engine/audio/PitchResampler.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct PitchCase {
    double Pitch;
    std::vector<std::int16_t> Expected;
};

TEST(PitchResampler, ReadsTheSourceAtPitchFramesPerFrame)
{
    // Stereo: the left channel ramps up by 100, the right one down by 100,
    // so a mixed-up channel or an off-by-one frame shows.
    const std::vector<std::int16_t> source = {0, 0, 100, -100, 200, -200, 300, -300};
    const PitchCase cases[] = {
        {1.0, source},
        {2.0, {0, 0, 200, -200}},
        {0.5, {0, 0, 50, -50, 100, -100, 150, -150, 200, -200, 250, -250, 300, -300, 300, -300}},
        {4.0, {0, 0}},
        // More than the whole source per frame still leaves one frame.
        {10.0, {0, 0}},
    };
    for (const PitchCase& c : cases) {
        EXPECT_EQ(ResampleForPitch(source, 2, c.Pitch), c.Expected) << "pitch " << c.Pitch;
    }
}

TEST(PitchResampler, NothingToReadGivesNothing)
{
    const std::vector<std::int16_t> empty;
    EXPECT_TRUE(ResampleForPitch(empty, 2, 1.5).empty());
    const std::vector<std::int16_t> one = {7, 8};
    EXPECT_TRUE(ResampleForPitch(one, 2, 0.0).empty());
}

}  // namespace
}  // namespace engine

// Tests of the asset generator: the rasteriser covers the right area, music
// loops join without a click, files are written correctly, and the same job
// makes the same bytes twice.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "Canvas.h"
#include "Jobs.h"
#include "Output.h"
#include "Synth.h"

namespace assetgen {
namespace {

double MaskArea(const Mask& mask) {
  double sum = 0;
  for (float c : mask.coverage) sum += c;
  return sum;
}

struct ShapeCase {
  const char* name;
  std::vector<Vec2> points;
  double area;
};

TEST(PolygonMask, CoversTheShapesArea) {
  Canvas canvas(200, 200);
  const ShapeCase cases[] = {
      {"axis-aligned square", {{20, 20}, {120, 20}, {120, 120}, {20, 120}}, 10000},
      {"square off the pixel grid", {{20.3, 20.7}, {60.3, 20.7}, {60.3, 60.7}, {20.3, 60.7}}, 1600},
      {"thin sliver", {{10, 10}, {190, 10.5}, {190, 11.5}, {10, 11}}, 180},
      {"triangle", {{0, 0}, {100, 0}, {0, 100}}, 5000},
      {"concave arrow", {{50, 10}, {90, 90}, {50, 60}, {10, 90}}, 2000},
      {"partly off the canvas", {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, 2500},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MaskArea(PolygonMask(canvas, c.points)), c.area, c.area * 0.02 + 2);
  }
}

TEST(EllipseMask, CoversPiRadiusSquared) {
  Canvas canvas(300, 300);
  for (double r : {3.0, 17.5, 90.0}) EXPECT_NEAR(MaskArea(EllipseMask(canvas, {150, 150}, r, r)), M_PI * r * r, M_PI * r * r * 0.03 + 1);
}

// The join from the last frame back to the first must be no bigger a step
// than the piece takes anywhere else; a note or reverb tail that was cut at
// the end instead of wrapped would make it jump.
class MusicLoop : public testing::TestWithParam<const char*> {};

TEST_P(MusicLoop, JoinsWithoutAJumpAndStaysUnderTheCeiling) {
  Track track = RenderMusic(GetParam());
  ASSERT_GT(track.Frames(), kSampleRate * 10);
  for (const Mono* channel : {&track.left, &track.right}) {
    std::vector<float> steps;
    for (std::size_t i = 1; i < channel->size(); ++i) steps.push_back(std::abs((*channel)[i] - (*channel)[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000), steps.end());
    float typicalLargeStep = steps[steps.size() * 999 / 1000];
    float seam = std::abs(channel->front() - channel->back());
    EXPECT_LE(seam, typicalLargeStep);
    float peak = 0;
    double energy = 0;
    for (float v : *channel) {
      peak = std::max(peak, std::abs(v));
      energy += double(v) * v;
    }
    EXPECT_LE(peak, 0.92f);
    EXPECT_GT(std::sqrt(energy / channel->size()), 0.08);
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, MusicLoop, testing::Values("Tumugumono", "Matsuribayashi"));

TEST(SaveWav, WritesAHeaderThatMatchesTheSamples) {
  // A name of this process's own: the normal and the sanitizer builds run these tests at the same time.
  auto file = std::filesystem::temp_directory_path() / ("assetgen_test_tone_" + std::to_string(getpid()) + ".wav");
  std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.25f};
  SaveWav(samples, 2, 22050, file);
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
  auto u32 = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
  auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(bytes[22], 2);                        // channels
  EXPECT_EQ(u32(24), 22050u);                     // sample rate
  EXPECT_EQ(u32(28), 22050u * 2 * 2);             // byte rate
  EXPECT_EQ(u32(40), samples.size() * 2);         // data size
  EXPECT_EQ(s16(44 + 2), 16384);                  // 0.5
  EXPECT_EQ(s16(44 + 6), 32767);                  // 1.5 is clipped
  EXPECT_EQ(s16(44 + 8), -32767);
}

// Runs a job twice into fresh folders and compares every file it wrote.
TEST(Jobs, MakeTheSameBytesEveryRun) {
  std::vector<Job> jobs;
  AddPortraitJobs(jobs);
  AddItemJobs(jobs);
  AddSoundJobs(jobs);
  const char* keys[] = {"Characters/Mio_Smile", "Items/KiriyaZyou", "SE/Suzuwonarasu"};
  auto base = std::filesystem::temp_directory_path() / ("assetgen_test_jobs_" + std::to_string(getpid()));
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    auto job = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.key == key; });
    ASSERT_NE(job, jobs.end());
    std::vector<std::vector<char>> runs;
    for (int run = 0; run < 2; ++run) {
      std::filesystem::remove_all(base);
      OutputFolders out{base / "resources", base / "sounds"};
      job->run(out);
      std::vector<char> all;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      ASSERT_FALSE(files.empty());
      for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      runs.push_back(std::move(all));
    }
    EXPECT_EQ(runs[0], runs[1]);
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace assetgen

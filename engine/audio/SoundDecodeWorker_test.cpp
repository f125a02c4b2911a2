#include "engine/audio/SoundDecodeWorker.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

const std::filesystem::path GameSounds = std::filesystem::path(__FILE__).parent_path() / "../../resources";

// Given a synchronous pool the test decides when sounds decode: queued ones
// wait, one waited for is decoded then, the rest when the pool runs.
TEST(SoundDecodeWorker, WithASynchronousPoolSoundsDecodeWhenThePoolRunsOrOneIsWaitedFor)
{
    std::unique_ptr<JobPool> pool = JobPool::Synchronous();
    SoundDecodeWorker worker(44100, 2, pool.get());
    worker.Queue({.Key = "SE/Kane", .File = GameSounds / "SE/Kane.ogg"});
    worker.Queue({.Key = "SE/Door", .PitchKey = 1500, .File = GameSounds / "SE/Door.ogg"});
    worker.Queue({.Key = "SE/Missing", .File = GameSounds / "SE/Missing.ogg"});
    EXPECT_TRUE(worker.TakeDone().empty());
    EXPECT_TRUE(worker.Has("SE/Door", 1000)) << "every job gives its file at pitch 1 too";

    DecodedSound door = worker.WaitFor("SE/Door", 1500);
    EXPECT_EQ(door.Key, "SE/Door");
    EXPECT_FALSE(door.Samples.empty());
    EXPECT_FALSE(door.Pitched.empty());
    std::vector<DecodedSound> rest = worker.TakeDone();
    ASSERT_EQ(rest.size(), 2u) << "the pool ran the others while the wait ran it";
    EXPECT_EQ(rest[0].Key, "SE/Kane");
    EXPECT_TRUE(rest[0].Error.empty());
    EXPECT_EQ(rest[1].Key, "SE/Missing");
    EXPECT_FALSE(rest[1].Error.empty());
}

}  // namespace
}  // namespace engine

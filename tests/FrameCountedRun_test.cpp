// The real program run for a number of frames, as a separate process: the
// scripted checks and the benchmarks count on it ending after exactly that
// many, also on a screen where nothing moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "engine/storage/TemporaryFolder.h"

namespace oboro {
namespace {

TEST(FrameCountedRun, EndsAfterItsFramesOnAStillTitle)
{
    engine::TemporaryFolder folder;
    // 150 frames outlast the title's fade-in, after which nothing is due;
    // the timeout turns a run that never ends into a failure.
    std::string command = "timeout 60 " + std::string(OBORO_PROGRAM) + " --headless --size 270x480 --data-dir " +
                          (folder.Path() / "data").string() + " --frames 150 --report > " +
                          (folder.Path() / "out.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(folder.Path() / "out.txt");
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << out.str();
    ASSERT_EQ(WEXITSTATUS(status), 0) << "124 is the timeout: the run slept and counted no frames\n" << out.str();
    EXPECT_NE(out.str().find("\nframes 150\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace oboro

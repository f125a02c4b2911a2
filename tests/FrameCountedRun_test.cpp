// The real program run for a number of frames, as a separate process: the
// scripted checks and the benchmarks count on it ending after exactly that
// many, also on a screen where nothing moves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/PreferenceStore.h"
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

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// SIGINT and SIGTERM end the headless game as a closed window ends the
// windowed one: the run stops, the teardown flushes the stores, exit 0.
TEST(FrameCountedRun, SigintAndSigtermEndTheHeadlessGameCleanly)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        engine::TemporaryFolder folder;
        std::filesystem::path data = folder.Path() / "data";
        std::filesystem::path out = folder.Path() / "out.txt";
        std::vector<std::string> arguments{OBORO_PROGRAM, "--headless", "--size", "270x480", "--data-dir", data.string(),
                                           "--chapter", "NovelData/Chapter1"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);

        // A process of its own: its start is waited for in real time, at
        // most 60 s, until its first line is on the screen and then still.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadAll(out).find("Chapter ID : ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the game went on after the signal\n" << ReadAll(out);
        }
        std::string output = ReadAll(out);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, nothing torn down\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_NE(output.find(signal == SIGTERM ? "Stopped by SIGTERM" : "Stopped by SIGINT"), std::string::npos) << output;
        // The chapter being played was stored, and the store is whole.
        EXPECT_TRUE(std::filesystem::exists(data / engine::PreferenceStore::FileName)) << output;
        EXPECT_EQ(output.find("[error]"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace oboro

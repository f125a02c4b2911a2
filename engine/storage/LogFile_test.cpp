#include "engine/storage/LogFile.h"

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <sstream>

namespace engine {
namespace {

// A missing file throws from ReadWholeFile. The line breaks are dropped, and an empty file gives
// an empty list.
std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::istringstream stream(ReadWholeFile(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The time stamp varies; everything after it must be exact.
std::string WithoutTime(const std::string& line)
{
    // Anchored at the start, so a stamp quoted inside the text does not count. A line without one
    // comes back with a prefix that makes the comparison fail and shows the line.
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    std::smatch match;
    return std::regex_search(line, match, stamp) ? match.suffix().str() : "no time stamp: " + line;
}

// Keeps the log's own echo out of the test output. LogFile::GiveUp writes to stderr directly, so
// its message still appears and can be captured. The destructor switches the echo on whatever it
// was before.
class QuietStandardError {
public:
    QuietStandardError() { Log::SetStandardErrorEnabled(false); }
    ~QuietStandardError() { Log::SetStandardErrorEnabled(true); }
};

TEST(LogFile, EveryLineIsInTheFileAtOnceWithItsLevelAndEarlierRunsAreKept)
{
    QuietStandardError quiet;
    TemporaryFolder folder;
    const auto file = folder / "data/oboro.log";
    {
        LogFile log(folder / "data");
        ASSERT_TRUE(log.IsOpen());
        Log::Info("first run");
    }
    LogFile log(folder / "data");
    Log::Info("起動しました");
    Log::Warning("a warning");
    Log::Error("an error\nwith a second line");
    // Read while the sink is still installed: nothing waits in a buffer.
    const std::vector<std::string> lines = Lines(file);
    const std::vector<std::string> expected = {
        "[info] first run",
        "[info] 起動しました",
        "[warning] a warning",
        // A line break in the text cannot start an entry of its own.
        "[error] an error\\nwith a second line",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(WithoutTime(lines[index]), expected[index]);
    }
}

TEST(LogFile, NothingIsWrittenAfterTheLogFileIsGone)
{
    QuietStandardError quiet;
    TemporaryFolder folder;
    {
        LogFile log(folder.Path());
        Log::Info("kept");
    }
    Log::Info("not kept");
    EXPECT_EQ(Lines(folder / "oboro.log").size(), 1u);
}

TEST(LogFile, ALargeFileIsRotatedAndBothFilesStayBounded)
{
    QuietStandardError quiet;
    TemporaryFolder folder;
    constexpr std::uintmax_t limit = 2000;
    const std::string text(70, 'x');
    {
        LogFile log(folder.Path(), limit);
        for (int index = 0; index < 100; ++index) {
            Log::Info(text + std::to_string(index));
        }
    }
    const auto current = folder / "oboro.log";
    const auto older = folder / "oboro.log.1";
    EXPECT_LE(std::filesystem::file_size(current), limit);
    EXPECT_LE(std::filesystem::file_size(older), limit);
    // Rotation waits until the next line does not fit, so the older file is nearly full: 1976
    // bytes here.
    EXPECT_GT(std::filesystem::file_size(older), limit / 2);
    const std::vector<std::string> lines = Lines(current);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(WithoutTime(lines.back()), "[info] " + text + "99");
    // The newest line of the older file comes right before the oldest of the current one.
    const std::vector<std::string> olderLines = Lines(older);
    std::string last = WithoutTime(olderLines.back());
    std::string first = WithoutTime(lines.front());
    // Skips the 7 characters of "[info] " and the text to reach the index: 94 + 1 must equal 95,
    // so no line was lost at the rotation.
    EXPECT_EQ(std::stoi(last.substr(7 + text.size())) + 1, std::stoi(first.substr(7 + text.size())));

    // A file already over the limit from an earlier run is rotated at start.
    WriteFileAtomically(current, std::string(limit + 1, 'o'));
    LogFile log(folder.Path(), limit);
    // The constructor rotates at 2001 bytes before a line is logged, and the rename replaces the
    // older file of the first part.
    EXPECT_EQ(std::filesystem::file_size(older), limit + 1);
}

TEST(LogFile, AFolderThatCannotBeUsedLeavesTheGameRunningWithoutAFile)
{
    QuietStandardError quiet;
    TemporaryFolder folder;
    WriteFileAtomically(folder / "blocked", "a file, not a folder");
    // Captured because GiveUp prints the reason to standard error without going through the log.
    testing::internal::CaptureStderr();
    {
        LogFile log(folder / "blocked");
        EXPECT_FALSE(log.IsOpen());
        Log::Info("still fine");
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("blocked"), std::string::npos) << said;
}

TEST(LogFile, StaysBoundedWhenTheOlderFileCannotBeReplacedOrAnotherWriterShares)
{
    QuietStandardError quiet;
    constexpr std::uintmax_t limit = 10 * 1024;
    const std::string text(100, 'x');
    {
        // A non-empty folder in the older file's place: the rename fails at every rotation.
        TemporaryFolder folder;
        std::filesystem::create_directories(folder / "oboro.log.1/blocked");
        LogFile log(folder.Path(), limit);
        // Lines of up to 136 bytes against 10240: about 75 fit, so the limit is reached more than
        // 20 times. Each time Rotate empties the file and goes on in it.
        for (int index = 0; index < 2000; ++index) {
            Log::Info(text + std::to_string(index));
        }
        EXPECT_LE(std::filesystem::file_size(folder / "oboro.log"), limit);
        EXPECT_EQ(WithoutTime(Lines(folder / "oboro.log").back()), "[info] " + text + "1999");
    }
    {
        // Two writers on one folder (two sinks here, two processes in the field).
        TemporaryFolder folder;
        LogFile first(folder.Path(), limit);
        LogFile second(folder.Path(), limit);
        // Both sinks receive each line. When one renames the file, the other finds a different
        // inode at the path before its next write and reopens there, instead of going on in the
        // renamed file.
        for (int index = 0; index < 2000; ++index) {
            Log::Info(text + std::to_string(index));
        }
        EXPECT_LE(std::filesystem::file_size(folder / "oboro.log"), limit);
        EXPECT_LE(std::filesystem::file_size(folder / "oboro.log.1"), limit);
        EXPECT_EQ(WithoutTime(Lines(folder / "oboro.log").back()), "[info] " + text + "1999");
    }
}

TEST(LogFile, ALinkOrAFifoInTheLogsPlaceIsNotWrittenThrough)
{
    QuietStandardError quiet;
    TemporaryFolder folder;
    WriteFileAtomically(folder / "outside", "untouched");
    std::filesystem::create_directory(folder / "linked");
    // The target is an ordinary writable file, so the refusal comes from the link itself:
    // O_NOFOLLOW makes the open fail with ELOOP.
    std::filesystem::create_symlink(folder / "outside", folder / "linked/oboro.log");
    std::filesystem::create_directory(folder / "fifo");
    // With no reader, a blocking open for writing would wait forever; with O_NONBLOCK it fails at
    // once.
    ASSERT_EQ(::mkfifo((folder / "fifo/oboro.log").c_str(), 0600), 0);
    for (const char* name : {"linked", "fifo"}) {
        testing::internal::CaptureStderr();
        {
            LogFile log(folder / name);
            EXPECT_FALSE(log.IsOpen()) << name;
            Log::Info("not here");
        }
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string(name) + "/oboro.log"), std::string::npos) << said;
    }
    EXPECT_EQ(ReadWholeFile(folder / "outside"), "untouched");
}

}  // namespace
}  // namespace engine

#include "engine/storage/FileCheck.h"

#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <system_error>

namespace engine {
namespace {

namespace fs = std::filesystem;

bool AnyLineMentions(const LogCapture& log, LogLevel level, std::initializer_list<std::string_view> parts)
{
    for (const LogLine& line : log.Lines()) {
        bool all = line.Level == level;
        for (std::string_view part : parts) {
            all = all && line.Text.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Two generations: "Chapter" is Chapter1 in the previous one, Chapter2 now.
void SaveTwoGenerations(const fs::path& folder)
{
    PreferenceStore store(folder);
    store.SetString("Chapter", "NovelData/Chapter1");
    store.Save();
    store.SetString("Chapter", "NovelData/Chapter2");
    store.Save();
}

void FlipBit(const fs::path& file, std::size_t bit)
{
    std::string bytes = ReadWholeFile(file);
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    WriteFileAtomically(file, bytes);
}

TEST(FileCheck, TheCheckLineNamesBothContentsAndFailsItsOwnCheckWhenDamaged)
{
    FileCheck check{ContentDigest("new"), ContentDigest("old")};
    std::string line = FormatFileCheck(check);
    EXPECT_EQ(line.size(), 33u);
    ASSERT_TRUE(ParseFileCheck(line));
    EXPECT_TRUE(ParseFileCheck(line)->Accepts(ContentDigest("old")));
    EXPECT_FALSE(ParseFileCheck(line)->Accepts(ContentDigest("neW")));
    // Every single flipped bit of the line itself is seen.
    for (std::size_t bit = 0; bit < line.size() * 8; ++bit) {
        std::string flipped = line;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(ParseFileCheck(flipped)) << bit;
    }
    EXPECT_FALSE(ParseFileCheck(""));
    EXPECT_FALSE(ParseFileCheck(line + line));
}

// A single flipped bit that still parses ("Chapter2" turned "Chapter3",
// "Chalter2") changed the progress without a word before the check files.
TEST(FileCheck, AFlippedBitIsDamageRestoredFromThePreviousGenerationAndSaidOnce)
{
    TemporaryFolder folder(TemporaryPlace::MemoryWhenAvailable);
    SaveTwoGenerations(folder.Path());
    const fs::path file = folder / "preferences.json";
    const std::string good = ReadWholeFile(file);
    const std::string goodCheck = ReadWholeFile(CheckFilePath(file));
    // The bits of the value "NovelData/Chapter2": every flip there still
    // parses, so only the check can tell.
    std::size_t value = good.find("NovelData/Chapter2");
    ASSERT_NE(value, std::string::npos);
    const std::size_t chapter3 = (value + 17) * 8;  // "Chapter2" turned "Chapter3"
    std::vector<std::size_t> bits{chapter3};
    for (std::size_t bit = value * 8; bit < (value + 18) * 8; bit += 5) {
        bits.push_back(bit);
    }
    for (std::size_t bit : bits) {
        SCOPED_TRACE(bit);
        WriteFileAtomically(file, good);
        WriteFileAtomically(CheckFilePath(file), goodCheck);
        FlipBit(file, bit);
        StoredFileReport::Clear();
        LogCapture log;
        PreferenceStore store(folder.Path());
        EXPECT_EQ(store.GetString("Chapter"), "NovelData/Chapter1");
        // Some flips no longer parse and say so; the others fail the check.
        EXPECT_TRUE(AnyLineMentions(log, LogLevel::Error, {file.string(), "restored"}))
            << (log.Lines().empty() ? "no line" : log.Lines().front().Text);
        if (bit == chapter3) {
            EXPECT_TRUE(AnyLineMentions(log, LogLevel::Error, {"damaged", "preferences.json.check"}));
        }
        EXPECT_EQ(StoredFileReport::Recoveries().size(), 1u);
        // Said once: the restored file is in place with its own check.
        log.Clear();
        EXPECT_EQ(PreferenceStore(folder.Path()).GetString("Chapter"), "NovelData/Chapter1");
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
        fs::remove(folder / "preferences.json.corrupt-1");
    }
    StoredFileReport::Clear();
}

TEST(FileCheck, AFileWithoutACheckFileReadsAsBeforeAndADamagedCheckFileCostsNothing)
{
    TemporaryFolder folder;
    SaveTwoGenerations(folder.Path());
    const fs::path file = folder / "preferences.json";
    StoredFileReport::Clear();
    // An install from before the check files.
    fs::remove(CheckFilePath(file));
    fs::remove(CheckFilePath(folder / "Previous/preferences.json"));
    {
        LogCapture log;
        PreferenceStore store(folder.Path());
        EXPECT_EQ(store.GetString("Chapter"), "NovelData/Chapter2");
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
        store.SetString("Chapter", "NovelData/Chapter3");
        store.Save();
    }
    EXPECT_TRUE(fs::exists(CheckFilePath(file)));
    EXPECT_TRUE(fs::exists(CheckFilePath(folder / "Previous/preferences.json")));
    EXPECT_EQ(PreferenceStore(folder / "Previous").GetString("Chapter"), "NovelData/Chapter2");

    // A flip in the check file: the content is judged by what it holds.
    FlipBit(CheckFilePath(file), 70);
    LogCapture log;
    EXPECT_EQ(PreferenceStore(folder.Path()).GetString("Chapter"), "NovelData/Chapter3");
    EXPECT_TRUE(AnyLineMentions(log, LogLevel::Warning, {"preferences.json.check", "damaged"}));
    EXPECT_TRUE(StoredFileReport::Recoveries().empty());
}

TEST(FileCheck, AWriteCutBetweenTheCheckFileAndItsContentLeavesBothReadable)
{
    TemporaryFolder folder;
    SaveTwoGenerations(folder.Path());
    const fs::path file = folder / "preferences.json";
    // The check file of a write of "Chapter3" is in place, its content is
    // not yet: the old content must still read without a word.
    FileCheck pending{ContentDigest(R"({"Chapter":"NovelData/Chapter3"})"), ContentDigest(ReadWholeFile(file))};
    WriteFileAtomically(CheckFilePath(file), FormatFileCheck(pending));
    StoredFileReport::Clear();
    LogCapture log;
    EXPECT_EQ(PreferenceStore(folder.Path()).GetString("Chapter"), "NovelData/Chapter2");
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
    EXPECT_TRUE(StoredFileReport::Recoveries().empty());
}

TEST(FileCheck, WritesNeverLeaveTheDataFolderThroughALinkedFolder)
{
    TemporaryFolder folder;
    TemporaryFolder elsewhere;
    const fs::path data = folder / "data";
    fs::create_directories(data);
    // The previous generations' folder linked elsewhere: the preferences
    // are saved, their previous generation is not kept there.
    fs::create_directory_symlink(elsewhere.Path(), data / "Previous");
    LogCapture log;
    SaveTwoGenerations(data);
    EXPECT_EQ(PreferenceStore(data).GetString("Chapter"), "NovelData/Chapter2");
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
    EXPECT_TRUE(AnyLineMentions(log, LogLevel::Error, {"previous generation is not kept", (data / "Previous").string(),
                                                           "symbolic link"}));

    // A record's own folder linked elsewhere: the write is refused.
    fs::create_directory_symlink(elsewhere.Path(), data / "AppData");
    try {
        WriteFileAtomically(data / "AppData/123.txt", "456", data / "Previous/AppData/123.txt");
        ADD_FAILURE() << "written through the link";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
        EXPECT_NE(std::string(error.what()).find((data / "AppData").string() + "' is a symbolic link"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST(FileCheck, ALinkInPlaceOfAStoredFileIsNotFollowedAndIsSaidSo)
{
    for (bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a file elsewhere");
        TemporaryFolder folder;
        TemporaryFolder elsewhere;
        SaveTwoGenerations(folder.Path());
        const fs::path file = folder / "preferences.json";
        WriteFileAtomically(elsewhere / "other.json", R"({"Chapter":"elsewhere"})");
        fs::remove(file);
        fs::create_symlink(dangling ? elsewhere / "missing.json" : elsewhere / "other.json", file);
        StoredFileReport::Clear();
        LogCapture log;
        PreferenceStore store(folder.Path());
        EXPECT_EQ(store.GetString("Chapter"), "NovelData/Chapter1");
        EXPECT_TRUE(AnyLineMentions(log, LogLevel::Error, {file.string(), "symbolic link", "restored"}));
        EXPECT_EQ(StoredFileReport::Recoveries().size(), 1u);
        EXPECT_EQ(ReadWholeFile(elsewhere / "other.json"), R"({"Chapter":"elsewhere"})");
    }
    StoredFileReport::Clear();
}

}  // namespace
}  // namespace engine

#include "engine/storage/PreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace engine {
namespace {

using namespace std::string_literals;

// True when a single error line contains each of the parts, in whatever order. Parts spread over
// two lines do not count, so a match shows that file, fault and outcome were reported together.
bool AnyErrorMentions(const LogCapture& log, std::initializer_list<std::string_view> parts)
{
    for (const LogLine& line : log.Lines()) {
        if (line.Level != LogLevel::Error) {
            continue;
        }
        bool all = true;
        for (std::string_view part : parts) {
            all = all && line.Text.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST(PreferenceStore, ChangesAreOnDiskAfterTheFrameAndSurviveAReload)
{
    TemporaryFolder folder;
    // Contents that JSON has to escape or carry unchanged: a key of digits with a leading zero, an
    // empty value, multi-byte text, quotes, a backslash and control characters. The `s` suffix on
    // the last value keeps its inner nul; as a plain literal the string would end there.
    const std::pair<std::string, std::string> entries[] = {
        {"Chapter", "NovelData/Chapter3"},
        {"070086081", "001002003"},
        {"empty", ""},
        {"日本語のキー", "値「引用」\n二行目"},
        {"quote\"back\\slash", "tab\tand nul\0inside"s},
    };
    {
        PreferenceStore store(folder.Path());
        EXPECT_EQ(store.Count(), 0u);
        for (const auto& [key, value] : entries) {
            store.SetString(key, value);
        }
        // Flushed to disk first and deleted afterwards, so its absence below shows that a deletion
        // is written as well, not just left out of memory.
        store.SetString("gone", "soon");
        EXPECT_TRUE(store.IsDirty());
        store.FlushIfDirty();
        EXPECT_FALSE(store.IsDirty());
        store.DeleteKey("gone");
        store.FlushIfDirty();

        // What a killed process leaves: the file as of the last flush, a JSON
        // object of strings.
        nlohmann::json onDisk = nlohmann::json::parse(ReadWholeFile(store.FilePath()));
        ASSERT_TRUE(onDisk.is_object());
        EXPECT_EQ(onDisk.size(), std::size(entries));
        EXPECT_FALSE(onDisk.contains("gone"));
    }
    PreferenceStore reloaded(folder.Path());
    EXPECT_EQ(reloaded.Count(), std::size(entries));
    for (const auto& [key, value] : entries) {
        EXPECT_TRUE(reloaded.HasKey(key)) << key;
        // For the key "empty" this expects a present, empty string, which is different from the
        // nullopt of a missing key.
        EXPECT_EQ(reloaded.TryGetString(key), value) << key;
    }
    EXPECT_EQ(reloaded.GetString("missing", "NovelData/Chapter0"), "NovelData/Chapter0");
    EXPECT_EQ(reloaded.TryGetString("missing"), std::nullopt);
    EXPECT_FALSE(reloaded.IsDirty());

    reloaded.DeleteAll();
    reloaded.FlushIfDirty();
    // The emptied store is saved as an empty object. It must load as such, without falling back to
    // the previous generation, which still holds the entries.
    EXPECT_EQ(PreferenceStore(folder.Path()).Count(), 0u);
}

TEST(PreferenceStore, OnlyRealChangesMakeTheStoreDirty)
{
    TemporaryFolder folder;
    PreferenceStore store(folder.Path());
    // Deleting from an empty store changes nothing, so neither call may cause a write.
    store.DeleteKey("absent");
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty());
    store.SetString("a", "1");
    store.Save();
    // The same value again: SetString returns before it reaches the dirty flag.
    store.SetString("a", "1");
    EXPECT_FALSE(store.IsDirty());
    store.SetString("a", "2");
    EXPECT_TRUE(store.IsDirty());
}

// Content is the file as found at start; Fault is a piece of the reason the log line must give for
// refusing it.
struct CorruptCase {
    const char* Name;
    std::string Content;
    const char* Fault;
};

TEST(PreferenceStore, AnUnusableFileIsSetAsideWithAnErrorAndTheStoreStartsEmpty)
{
    // The cases follow the order of the checks in Load: text that does not parse, JSON that is not
    // an object, then an object with a value that is not a string. In "number value" the key 'a'
    // is fine and 'b' is not, and still the store ends up empty: a file is taken whole or not at
    // all. The byte 0xFF cannot occur in UTF-8, so the parser rejects that case as a syntax error.
    const CorruptCase cases[] = {
        {"torn write", R"({"a":"1","b":"2)", "not valid JSON"},
        {"empty file", "", "empty"},
        {"garbage", "\x01\x02garbage", "not valid JSON"},
        {"array", R"(["a","b"])", "array, not an object"},
        {"string", R"("a")", "string, not an object"},
        {"number value", R"({"a":"1","b":2})", "key 'b' is a JSON number"},
        {"object value", R"({"a":{}})", "key 'a' is a JSON object"},
        {"null value", R"({"a":null})", "key 'a' is a JSON null"},
        {"broken UTF-8", "{\"a\":\"\xFF\"}", "not valid JSON"},
    };
    for (const CorruptCase& corrupt : cases) {
        SCOPED_TRACE(corrupt.Name);
        TemporaryFolder folder;
        const auto file = folder / "preferences.json";
        WriteFileAtomically(file, corrupt.Content);
        // Must exist before the store, whose constructor does the loading and logs the fault.
        LogCapture log;
        PreferenceStore store(folder.Path());

        EXPECT_EQ(store.Count(), 0u);
        EXPECT_TRUE(AnyErrorMentions(log, {file.string(), corrupt.Fault, "preferences.json.corrupt-1"}))
            << (log.Lines().empty() ? "no line" : log.Lines().back().Text);
        // The set-aside file holds the original bytes, so nothing of the user's data is destroyed
        // by the refusal.
        EXPECT_EQ(ReadWholeFile(folder / "preferences.json.corrupt-1"), corrupt.Content);
        // There is no previous generation to put back, so the place stays free until the next
        // save.
        EXPECT_FALSE(std::filesystem::exists(file));

        store.SetString("fresh", "start");
        store.FlushIfDirty();
        EXPECT_EQ(PreferenceStore(folder.Path()).GetString("fresh"), "start");
    }
}

TEST(PreferenceStore, EachSetAsideFileKeepsItsOwnName)
{
    TemporaryFolder folder;
    const auto file = folder / "preferences.json";
    LogCapture log;
    WriteFileAtomically(file, "first");
    // A store that lives for this statement alone: its constructor sets the bad file aside as
    // number 1.
    PreferenceStore{folder.Path()};
    WriteFileAtomically(file, "second");
    // Number 1 is taken now, so this file gets 2 and the first one is not overwritten.
    PreferenceStore{folder.Path()};
    EXPECT_EQ(ReadWholeFile(folder / "preferences.json.corrupt-1"), "first");
    EXPECT_EQ(ReadWholeFile(folder / "preferences.json.corrupt-2"), "second");
}

TEST(PreferenceStore, AFolderInPlaceOfTheFileIsSetAsideToo)
{
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "preferences.json");
    LogCapture log;
    PreferenceStore store(folder.Path());
    EXPECT_TRUE(AnyErrorMentions(log, {"preferences.json", "corrupt-1"}));
    store.SetString("a", "b");
    // Works because the folder was moved away at load; a file cannot be renamed over a folder.
    store.Save();
    EXPECT_EQ(PreferenceStore(folder.Path()).GetString("a"), "b");
}

TEST(PreferenceStore, TextThatIsNotUtf8IsRefusedAndNothingStoredIsLost)
{
    TemporaryFolder folder;
    PreferenceStore store(folder.Path());
    store.SetString("kept", "value");
    try {
        // 0xC3 announces a two-byte character, but 0x28 is "(" and not a continuation byte.
        store.SetString("flag", "\xC3\x28");
        ADD_FAILURE() << "accepted broken UTF-8";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("'flag'"), std::string::npos) << error.what();
    }
    // These bytes would encode U+D800, a surrogate, which UTF-8 does not allow although the byte
    // pattern looks well formed.
    EXPECT_THROW(store.SetString("\xED\xA0\x80", "surrogate key"), std::invalid_argument);
    EXPECT_FALSE(store.HasKey("flag"));
    // Had the refused text reached the map, writing the JSON would throw here and "kept" would be
    // lost with it.
    store.Save();
    PreferenceStore reloaded(folder.Path());
    EXPECT_EQ(reloaded.Count(), 1u);
    EXPECT_EQ(reloaded.GetString("kept"), "value");
}

TEST(PreferenceStore, AFailedFlushIsLoggedOnceKeepsTheChangesAndSucceedsLater)
{
    TemporaryFolder folder;
    // A file where the data folder should be: no write can succeed, not even
    // for root.
    const auto dataFolder = folder / "data";
    WriteFileAtomically(dataFolder, "in the way");
    // Built before the capture starts, so anything logged while loading is not counted among the
    // lines below.
    PreferenceStore store(dataFolder);
    store.SetString("Chapter", "NovelData/Chapter2");
    {
        LogCapture log;
        store.FlushIfDirty();
        store.FlushIfDirty();
        // Two failed flushes give one line: the second finds the failure already reported.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
        EXPECT_NE(log.Lines()[0].Text.find((dataFolder / "preferences.json").string()), std::string::npos)
            << log.Lines()[0].Text;
        EXPECT_TRUE(store.IsDirty());
    }
    // With the obstacle gone, the next flush creates the folder itself and writes the change made
    // before the failures.
    std::filesystem::remove(dataFolder);
    LogCapture log;
    store.FlushIfDirty();
    EXPECT_FALSE(store.IsDirty());
    EXPECT_EQ(PreferenceStore(dataFolder).GetString("Chapter"), "NovelData/Chapter2");
}

// Each way the current file can go bad; the previous generation brings the
// last good content back.
TEST(PreferenceStore, ABadFileIsReplacedByItsPreviousGenerationAndTheRecoveryIsReported)
{
    // Apply spoils the current file in place; Fault is the part of the log line that tells this
    // damage from the others.
    struct Damage {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Apply;
        const char* Fault;
    };
    // Cutting the file to 9 bytes leaves `{"Chapter`, a string without its end. The "too large"
    // case grows it to 16777217 bytes, one more than SizeLimit. The last two replace the file with
    // something that has no content to parse, so the fault comes from reading it.
    const Damage damages[] = {
        {"truncated", [](const auto& file) { std::filesystem::resize_file(file, 9); }, "not valid JSON"},
        {"garbage", [](const auto& file) { WriteFileAtomically(file, "\x89PNG\r\n\x1a"); }, "not valid JSON"},
        {"wrong type", [](const auto& file) { WriteFileAtomically(file, R"({"a":1})"); }, "not a string"},
        {"too large", [](const auto& file) { std::filesystem::resize_file(file, PreferenceStore::SizeLimit + 1); },
            "larger than"},
        {"fifo", [](const auto& file) { std::filesystem::remove(file); ::mkfifo(file.c_str(), 0600); },
            "not a regular file"},
        {"folder", [](const auto& file) { std::filesystem::remove(file); std::filesystem::create_directory(file); },
            "Is a directory"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        // Recoveries noted by an earlier case would otherwise be counted in this one, which
        // expects exactly one.
        StoredFileReport::Clear();
        TemporaryFolder folder;
        {
            PreferenceStore store(folder.Path());
            store.SetString("Chapter", "NovelData/Chapter1");
            store.Save();
            store.SetString("Chapter", "NovelData/Chapter2");
            store.SetString("NovelData/Chapter2", "1");
            // The second save moves the first file, with one key, to the previous generation and
            // writes the current one with two.
            store.Save();
        }
        // Opens the previous generation as if its folder were a data folder. One key, not two,
        // shows that it holds the first save.
        EXPECT_EQ(PreferenceStore(folder / "Previous").Count(), 1u);
        const auto file = folder / "preferences.json";
        damage.Apply(file);
        LogCapture log;
        PreferenceStore store(folder.Path());
        // The previous generation is one save behind: the first chapter.
        EXPECT_EQ(store.GetString("Chapter"), "NovelData/Chapter1");
        EXPECT_TRUE(AnyErrorMentions(log, {file.string(), damage.Fault, "corrupt-1", "restored"}))
            << (log.Lines().empty() ? "no line" : log.Lines().back().Text);
        ASSERT_EQ(StoredFileReport::Recoveries().size(), 1u);
        EXPECT_EQ(StoredFileReport::Recoveries()[0].File, file);
        EXPECT_EQ(StoredFileReport::Recoveries()[0].Outcome, StoredFileOutcome::Restored);
        // A restored file is not a reset: content came back, even if it is one save old.
        EXPECT_FALSE(StoredFileReport::AnyReset());
        // Put back in place: the next start reads it without a word.
        log.Clear();
        EXPECT_EQ(PreferenceStore(folder.Path()).GetString("Chapter"), "NovelData/Chapter1");
        EXPECT_TRUE(log.Lines().empty());
    }
    StoredFileReport::Clear();
}

TEST(PreferenceStore, WithBothGenerationsBadTheStoreIsResetAndSaysSo)
{
    StoredFileReport::Clear();
    TemporaryFolder folder;
    // Each generation fails differently: "[]" parses but is not an object, and "{" does not parse.
    std::filesystem::create_directory(folder / "Previous");
    WriteFileAtomically(folder / "Previous/preferences.json", "[]");
    WriteFileAtomically(folder / "preferences.json", "{");
    LogCapture log;
    PreferenceStore store(folder.Path());
    EXPECT_EQ(store.Count(), 0u);
    // One line has to name the file, say that the previous generation failed too, and say that the
    // store is empty.
    EXPECT_TRUE(AnyErrorMentions(log, {"preferences.json", "previous generation does not read", "empty"}));
    EXPECT_TRUE(StoredFileReport::AnyReset());
    StoredFileReport::Clear();
}

TEST(PreferenceStore, TemporariesOfKilledWritesAreRemovedAtLoadAndNeverBlockASave)
{
    TemporaryFolder folder;
    // What a run killed mid-write used to leave: a pid-and-counter name that a
    // later run in a fresh PID namespace (always pid 1) would pick again.
    for (const char* name : {".preferences.json.tmp-1-0", ".preferences.json.tmp-1-1", ".preferences.json.tmp-0123456789abcdef"}) {
        WriteFileAtomically(folder / name, "{\"torn");
    }
    std::filesystem::create_directory(folder / "Previous");
    WriteFileAtomically(folder / "Previous/.preferences.json.tmp-1-0", "x");
    WriteFileAtomically(folder / "keep.tmp-1-0", "not a temporary of ours");
    PreferenceStore store(folder.Path());
    store.SetString("a", "b");
    store.Save();
    store.SetString("a", "c");
    store.Save();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        names.push_back(std::filesystem::relative(entry.path(), folder.Path()).string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Previous", "Previous/preferences.json", "Previous/preferences.json.check",
                                               "keep.tmp-1-0", "preferences.json", "preferences.json.check"}));
}

}  // namespace
}  // namespace engine

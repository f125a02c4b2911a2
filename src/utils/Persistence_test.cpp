#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/Encrypter.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

// Compares characters directly, so bytes above 127 simply fail. An empty text passes.
bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(Encrypter, StoredFormIsThreeDigitsPerUtf8ByteAndReadsBack)
{
    Encrypter encrypter("kagero");
    // The last sample has a zero byte in the middle; its length is given explicitly because a
    // plain literal would end there.
    for (const std::string& plain : std::vector<std::string>{"NovelData/Chapter0", "朧灯綺譚「つづきから」", "a", "1", std::string("\x7f\x00z", 3)}) {
        std::string stored = encrypter.Encipher(plain);
        // Counts bytes, not characters: a kanji takes three UTF-8 bytes and so nine digits.
        EXPECT_EQ(stored.size(), plain.size() * 3) << plain;
        EXPECT_TRUE(AllDigits(stored)) << stored;
        EXPECT_EQ(encrypter.Decrypt(stored), plain);
    }
    // 'A' (65) XOR 'k' (107) = 42.
    EXPECT_EQ(encrypter.Encipher("A"), "042");
    EXPECT_EQ(encrypter.Encipher(""), "");
    EXPECT_EQ(encrypter.Decrypt(""), "");
    // Characters after the last whole triple are ignored.
    EXPECT_EQ(encrypter.Decrypt("04212"), "A");
    // Integers travel as decimal text, so the minus sign is scrambled like any other character and
    // "-17" takes nine digits.
    EXPECT_EQ(encrypter.DecryptInt(encrypter.Encipher("-17")), -17);
}

TEST(Encrypter, BadStoredTextIsAnErrorNamingIt)
{
    Encrypter encrypter("kagero");
    struct Case {
        const char* Stored;
        const char* Fragment;
        bool Overflow;
    };
    // The first case has a non-digit. The second has a good triple followed by 256, one more than
    // a byte can hold; its position, 3, is a character offset and not the index of the triple. The
    // third exceeds a byte in its first triple.
    for (Case c : {Case{"04a", "\"04a\" at position 0", false}, Case{"042256", "\"256\" at position 3", true},
                   Case{"999", "\"999\"", true}}) {
        try {
            encrypter.Decrypt(c.Stored);
            // Reached only when Decrypt did not throw.
            ADD_FAILURE() << c.Stored;
        } catch (const std::out_of_range& error) {
            // Neither exception type derives from the other, so the handler that runs shows which
            // was thrown; the flag says which was due.
            EXPECT_TRUE(c.Overflow) << c.Stored;
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(c.Overflow) << c.Stored;
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
        }
    }
    // The text unscrambles without trouble but is not wholly a number; the leading 12 must not be
    // accepted alone.
    EXPECT_THROW(encrypter.DecryptInt(encrypter.Encipher("12x")), std::invalid_argument);
    EXPECT_THROW(Encrypter(""), std::invalid_argument);
}

// The word and the store are static in EncryptedPreferences, so each test sets both and puts them
// back.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncryptedPreferences::SetKey(BuildSettings::PreferenceWord);
        EncryptedPreferences::UseStore(&store);
    }
    void TearDown() override
    {
        // One test switches to another word, and the store is about to be destroyed with the
        // fixture; neither may carry over to the next test.
        EncryptedPreferences::SetKey(BuildSettings::PreferenceWord);
        EncryptedPreferences::UseStore(nullptr);
    }
    // Declared before the store, which is built from its path and has to be destroyed first.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
};

TEST_F(PreferencesTest, ReadsWritesAndDefaults)
{
    EXPECT_EQ(EncryptedPreferences::GetInt("never"), 0);
    EXPECT_EQ(EncryptedPreferences::GetString("never"), std::nullopt);
    EXPECT_EQ(EncryptedPreferences::GetString("never", "d"), "d");
    EXPECT_FALSE(EncryptedPreferences::HasKey("never"));

    // An empty value counts as present for HasKey, yet GetString treats it as missing and gives
    // the default.
    EncryptedPreferences::SetString("empty", "");
    EXPECT_TRUE(EncryptedPreferences::HasKey("empty"));
    EXPECT_EQ(EncryptedPreferences::GetString("empty", "default"), "default");
    EXPECT_EQ(EncryptedPreferences::GetString("empty"), std::nullopt);

    EncryptedPreferences::SetInt("NovelData/Chapter3", 1);
    EXPECT_EQ(EncryptedPreferences::GetInt("NovelData/Chapter3", 0), 1);
    // An integer is kept as its decimal text, so it can also be read as a string.
    EXPECT_EQ(EncryptedPreferences::GetString("NovelData/Chapter3"), "1");
    EncryptedPreferences::SetFloat("volume", 0.25);
    // 0.25 is exact in binary, so the passage through text has no rounding to hide.
    EXPECT_DOUBLE_EQ(EncryptedPreferences::GetFloat("volume"), 0.25);

    EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/第二章");
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter),
              "NovelData/第二章");
    EncryptedPreferences::DeleteKey(SaveCatalogue::ChapterKey);
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter),
              "NovelData/Chapter0");

    // Nothing plain reaches the store: keys and values are digits only.
    for (std::string key : {"NovelData/Chapter3", "volume", "empty"}) {
        // A separate Encrypter with the same word computes the names under which the raw store
        // should hold the entries.
        Encrypter encrypter(BuildSettings::PreferenceWord);
        ASSERT_TRUE(store.HasKey(encrypter.Encipher(key)));
        EXPECT_TRUE(AllDigits(store.GetString(encrypter.Encipher(key))));
    }
    EXPECT_FALSE(store.HasKey("NovelData/Chapter3"));
}

TEST_F(PreferencesTest, AnotherWordNoLongerFindsOldValuesAndAnEmptyWordIsRefused)
{
    // Names are scrambled along with values, so under a new word the lookup searches for a
    // different name. The old entry stays in the store and is found again once the first word
    // returns.
    EncryptedPreferences::SetString("Chapter", "NovelData/Chapter2");
    EncryptedPreferences::SetKey("yugure");
    EXPECT_FALSE(EncryptedPreferences::HasKey("Chapter"));
    EXPECT_THROW(EncryptedPreferences::SetKey(""), std::invalid_argument);
    // The refused word changed nothing.
    EncryptedPreferences::SetString("x", "1");
    EncryptedPreferences::SetKey("yugure");
    // Readable under "yugure", which shows that the refused call left that word in force when the
    // value was written.
    EXPECT_EQ(EncryptedPreferences::GetString("x"), "1");
    EncryptedPreferences::SetKey(BuildSettings::PreferenceWord);
    EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), "NovelData/Chapter2");
}

struct TestAdSaveData {
    int count = 0;
    static constexpr auto JsonFields = std::make_tuple(JsonField("count", &TestAdSaveData::count));
};
struct TestItemList {
    std::vector<std::string> values;
    // A default other than zero, so a field left alone can be told from one that was cleared.
    int version = 7;
    static constexpr auto JsonFields =
        std::make_tuple(JsonField("values", &TestItemList::values), JsonField("version", &TestItemList::version));
};

class JsonClientTest : public ::testing::Test {
protected:
    // A subfolder that does not exist yet, which lets a test see whether an operation creates it.
    void SetUp() override { JsonClient::UseDataFolder(folder.Path() / "data"); }
    engine::TemporaryFolder folder;
    Encrypter saveWord{BuildSettings::SaveFileWord};
};

TEST_F(JsonClientTest, ScrambledRecordsRoundTripWithScrambledNamesAndContent)
{
    EXPECT_EQ(JsonClient::Load<TestAdSaveData>("AdKey", true), std::nullopt);
    // Reading creates nothing, so a read-only data folder reads as "no record".
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data"));

    JsonClient::Save("AdKey", TestAdSaveData{3}, true);
    JsonClient::Save("AdKey", TestAdSaveData{4}, true);
    auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.Path() / "data" / "AppData"), {});
    // One record, and beside it its check file.
    std::erase_if(files, [](const std::filesystem::path& file) {
        return file.extension() == ".check" && std::filesystem::exists(file.parent_path() / file.stem());
    });
    ASSERT_EQ(files.size(), 1u);
    std::string name = files[0].stem().string();
    EXPECT_EQ(name.size(), 15u);
    EXPECT_EQ(name, saveWord.Encipher("AdKey"));
    std::string content = engine::ReadWholeFile(files[0]);
    EXPECT_EQ(saveWord.Decrypt(content), R"({"count":4})");
    EXPECT_EQ(content.size(), std::string(R"({"count":4})").size() * 3);
    EXPECT_EQ(JsonClient::Load<TestAdSaveData>("AdKey", true)->count, 4);

    TestItemList items{{"古びた銃袋", "Katana", "霧谷状"}, 2};
    JsonClient::Save("Item", items, true);
    auto loaded = JsonClient::Load<TestItemList>("Item", true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->values, items.values);
}

TEST_F(JsonClientTest, PlainRecordsMissingMembersAndBadFiles)
{
    // Declaration order, compact.
    JsonClient::Save("plain", TestItemList{{"a"}, 1}, false);
    EXPECT_EQ(engine::ReadWholeFile(JsonClient::GetFilePath("plain")), R"({"values":["a"],"version":1})");

    engine::WriteFileAtomically(JsonClient::GetFilePath("partial"), R"({"values":["b"]})");
    auto partial = JsonClient::Load<TestItemList>("partial", false);
    ASSERT_TRUE(partial);
    // The file has no version member, so the default of 7 must survive.
    EXPECT_EQ(partial->version, 7);

    // An empty file is no record, and it is checked before the log capture because it is not one
    // of the bad ones.
    engine::WriteFileAtomically(JsonClient::GetFilePath("empty"), "");
    EXPECT_EQ(JsonClient::Load<TestItemList>("empty", false), std::nullopt);

    // Bad records read as missing (the corrupt-record tests below say more).
    engine::LogCapture log;
    engine::WriteFileAtomically(JsonClient::GetFilePath("broken"), "{\"values\":");
    EXPECT_EQ(JsonClient::Load<TestItemList>("broken", false), std::nullopt);
    engine::WriteFileAtomically(JsonClient::GetFilePath(saveWord.Encipher("digits")), "12x");
    EXPECT_EQ(JsonClient::Load<TestItemList>("digits", true), std::nullopt);
    // The report is static; the recoveries made here would otherwise be counted by a later test.
    engine::StoredFileReport::Clear();
}

// All parts must stand on the same error line; parts spread over several lines do not count.
bool AnyErrorMentions(const engine::LogCapture& log, std::initializer_list<std::string_view> parts)
{
    for (const engine::LogLine& line : log.Lines()) {
        bool all = line.Level == engine::LogLevel::Error;
        for (std::string_view part : parts) {
            all = all && line.Text.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

bool PrintableAscii(std::string_view text)
{
    // Accepts the space (0x20) to the tilde (0x7E), so control characters, line breaks and bytes
    // of multi-byte characters fail.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Every way a record file can go bad, with and without a previous generation.
TEST_F(JsonClientTest, ARecordThatDoesNotReadIsSetAsideLoggedWithItsPathAndRestoredOrMissing)
{
    // Apply damages the file at the given path; Fault is a piece of the reason the log must then
    // give.
    struct Damage {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Apply;
        const char* Fault;
    };
    auto scrambled = [this](const std::string& json) { return saveWord.Encipher(json); };
    // Cutting to 10 digits leaves three triples and a spare digit, which unscramble to the start
    // of an object and so fail as JSON. The value -2147483649 is one below the lowest 32-bit int.
    // Opening a fifo for reading normally blocks until a writer appears, so that case would hang
    // if the file type were not checked first.
    const Damage damages[] = {
        {"truncated", [](const auto& file) { std::filesystem::resize_file(file, 10); }, "not valid JSON"},
        {"garbage", [](const auto& file) { engine::WriteFileAtomically(file, "\x89PNG\r\n\x1a\n\xff"); },
            "does not unscramble"},
        {"over the size limit",
            [](const auto& file) { std::filesystem::resize_file(file, JsonClient::SizeLimit + 1); }, "larger than"},
        {"not UTF-8 once unscrambled",
            [&](const auto& file) { engine::WriteFileAtomically(file, scrambled("{\"count\":\xff\xfe}")); },
            "not valid JSON"},
        {"wrong type", [&](const auto& file) { engine::WriteFileAtomically(file, scrambled(R"({"count":"7"})")); },
            "count must be an integer"},
        {"not an object", [&](const auto& file) { engine::WriteFileAtomically(file, scrambled("[5]")); },
            "array, not an object"},
        {"huge number", [&](const auto& file) { engine::WriteFileAtomically(file, scrambled(R"({"count":1e300})")); },
            "out of range"},
        {"below int", [&](const auto& file) { engine::WriteFileAtomically(file, scrambled(R"({"count":-2147483649})")); },
            "out of range"},
        {"fraction", [&](const auto& file) { engine::WriteFileAtomically(file, scrambled(R"({"count":2.5})")); },
            "fraction"},
        {"folder", [](const auto& file) { std::filesystem::remove(file); std::filesystem::create_directory(file); },
            "Is a directory"},
        {"fifo", [](const auto& file) { std::filesystem::remove(file); ::mkfifo(file.c_str(), 0600); },
            "not a regular file"},
    };
    for (bool withPrevious : {true, false}) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.Name) + (withPrevious ? " (with a previous generation)" : ""));
            // A new folder each time, so the set-aside number starts at 1 and no generation is
            // left from the case before.
            engine::TemporaryFolder data;
            JsonClient::UseDataFolder(data.Path());
            engine::StoredFileReport::Clear();
            JsonClient::Save("AdKey", TestAdSaveData{3}, true);
            if (withPrevious) {
                // The first save has nothing to replace and leaves no previous generation. This
                // one moves the record with 3 there, which is why the restored count is 3 and not
                // 4.
                JsonClient::Save("AdKey", TestAdSaveData{4}, true);
            }
            const auto file = JsonClient::GetFilePath(saveWord.Encipher("AdKey"));
            damage.Apply(file);
            // Capturing starts after the damage, so the lines seen come from the load alone.
            engine::LogCapture log;
            std::optional<TestAdSaveData> loaded = JsonClient::Load<TestAdSaveData>("AdKey", true);
            EXPECT_EQ(loaded.has_value(), withPrevious);
            if (loaded) {
                EXPECT_EQ(loaded->count, 3);
            }
            EXPECT_TRUE(AnyErrorMentions(log, {file.string(), damage.Fault, ".txt.corrupt-1"}))
                << (log.Lines().empty() ? "no line" : log.Lines().back().Text);
            // The bad content may hold arbitrary bytes, and none of them may reach the log.
            for (const engine::LogLine& line : log.Lines()) {
                EXPECT_TRUE(PrintableAscii(line.Text)) << line.Text;
            }
            auto aside = file;
            // += extends the file name; /= would add a folder level.
            aside += ".corrupt-1";
            // symlink_status examines the entry itself without opening it, so it works for the
            // folder and the fifo too.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
            ASSERT_EQ(engine::StoredFileReport::Recoveries().size(), 1u);
            // Counts as a reset when nothing could be restored.
            EXPECT_EQ(engine::StoredFileReport::AnyReset(), !withPrevious);
            // The next read is quiet: the bad file no longer stands in the way.
            log.Clear();
            // The result does not matter here; the call must merely log nothing.
            JsonClient::Load<TestAdSaveData>("AdKey", true);
            JsonClient::Save("AdKey", TestAdSaveData{9}, true);
            EXPECT_EQ(JsonClient::Load<TestAdSaveData>("AdKey", true)->count, 9);
            // The message is built only on failure, so front() is not called on an empty log.
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
        }
    }
    engine::StoredFileReport::Clear();
}

// Narrow field types, so their limits can be passed with numbers that are still valid JSON.
struct Small {
    std::uint8_t level = 0;
    bool on = false;
    float volume = 0;
    static constexpr auto JsonFields = std::make_tuple(
        JsonField("level", &Small::level), JsonField("on", &Small::on), JsonField("volume", &Small::volume));
};

TEST_F(JsonClientTest, RangesOfIntegersAreCheckedAndFilesOfTodaysFormatStillRead)
{
    engine::LogCapture log;
    // 255 is the most the one-byte level holds, and 256 is one too many. 3.0 has no fraction and
    // is taken as 3. 1e39 fits a double but not a float, whose limit is near 3.4e38. A 1 is not a
    // boolean. The last number is the largest unsigned 64-bit value, which must be compared before
    // it is narrowed.
    const std::pair<const char*, bool> cases[] = {
        {R"({"level":255,"on":true,"volume":0.5})", true}, {R"({"level":256})", false},
        {R"({"level":-1})", false},   {R"({"level":3.0})", true},
        {R"({"volume":1e39})", false}, {R"({"on":1})", false},
        {R"({"level":18446744073709551615})", false},
    };
    for (const auto& [json, reads] : cases) {
        // Written directly and not through Save, so no previous generation is kept and a bad case
        // cannot fall back on the good one before it.
        engine::WriteFileAtomically(JsonClient::GetFilePath("small"), json);
        EXPECT_EQ(JsonClient::Load<Small>("small", false).has_value(), reads) << json;
    }
    // A record as the game writes it today.
    engine::WriteFileAtomically(JsonClient::GetFilePath(saveWord.Encipher("Item")),
        saveWord.Encipher(R"({"values":["古びた銃袋","Katana"]})"));
    auto items = JsonClient::Load<TestItemList>("Item", true);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->values, (std::vector<std::string>{"古びた銃袋", "Katana"}));
    engine::StoredFileReport::Clear();
}

TEST_F(PreferencesTest, AValueThatDoesNotUnscrambleReadsAsMissingAndIsLoggedOnceWithItsKeyAndFile)
{
    Encrypter word(BuildSettings::PreferenceWord);
    // Planted directly in the store, past the scrambling layer: "abc" has no digits, "two"
    // unscrambles but is not an integer, and 999 does not fit a byte.
    store.SetString(word.Encipher("Chapter"), "abc");
    store.SetString(word.Encipher("NayaCount"), word.Encipher("two"));
    store.SetString(word.Encipher("NovelData/Chapter3"), "999");
    EncryptedPreferences::SetInt("kept", 5);
    engine::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(EncryptedPreferences::GetString("Chapter", "NovelData/Chapter0"), "NovelData/Chapter0");
        EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), std::nullopt);
        EXPECT_EQ(EncryptedPreferences::GetInt("NayaCount", 1), 1);
        EXPECT_EQ(EncryptedPreferences::GetInt("NovelData/Chapter3"), 0);
        EXPECT_EQ(EncryptedPreferences::GetInt("kept"), 5);
    }
    // Each round makes four failing reads, twelve in all, yet each bad key is logged once.
    ASSERT_EQ(log.Lines().size(), 3u);
    for (const std::string& key : {word.Encipher("Chapter"), word.Encipher("NayaCount"), word.Encipher("NovelData/Chapter3")}) {
        EXPECT_TRUE(AnyErrorMentions(log, {key, store.FilePath().string(), "reads as missing"})) << key;
    }
    // Writing the key again mends it.
    EncryptedPreferences::SetString("Chapter", "NovelData/Chapter2");
    EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), "NovelData/Chapter2");
}


// A value that does not unscramble used to read as missing but stay in the
// file, so the next save copied it into Previous/ and the last good value
// was gone. It is never written back now: the previous generation keeps the
// good one, which comes back, and the damaged file is kept aside.
TEST(DamagedPreferenceValue, NeverReachesThePreviousGenerationAndComesBackFromIt)
{
    Encrypter word(BuildSettings::PreferenceWord);
    const std::string key = word.Encipher("Chapter");
    for (bool previousHasIt : {true, false}) {
        SCOPED_TRACE(previousHasIt ? "the previous generation has it" : "nowhere else");
        engine::TemporaryFolder folder;
        engine::StoredFileReport::Clear();
        {
            engine::PreferenceStore store(folder.Path());
            store.SetString(word.Encipher("kept"), word.Encipher("5"));
            if (previousHasIt) {
                store.SetString(key, word.Encipher("NovelData/Chapter2"));
            }
            store.Save();
            store.SetString(key, "04a999");  // damaged, yet the file is whole
            store.Save();
        }
        engine::PreferenceStore store(folder.Path());
        EncryptedPreferences::UseStore(&store);
        engine::LogCapture log;
        EXPECT_EQ(EncryptedPreferences::GetString("Chapter", "NovelData/Chapter0"),
                  previousHasIt ? "NovelData/Chapter2" : "NovelData/Chapter0");
        EXPECT_EQ(engine::StoredFileReport::Recoveries().size(), previousHasIt ? 1u : 0u);
        // Two more saves: neither generation may hold the damaged value.
        EncryptedPreferences::SetInt("NovelData/Chapter3", 1);
        store.Save();
        EXPECT_EQ(engine::PreferenceStore(folder / "Previous").GetString(key), previousHasIt ? word.Encipher("NovelData/Chapter2") : "");
        EncryptedPreferences::SetInt("NovelData/Chapter4", 1);
        store.Save();
        for (const auto& generation : {folder.Path(), folder / "Previous"}) {
            EXPECT_NE(engine::PreferenceStore(generation).GetString(key), "04a999") << generation;
            EXPECT_EQ(EncryptedPreferences::GetInt("kept"), 5);
        }
        EXPECT_EQ(engine::ReadWholeFile(folder / "preferences.json.corrupt-1").find("04a999") != std::string::npos, true);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].Text.find(previousHasIt ? "restored the value" : "reads as missing"), std::string::npos)
            << log.Lines()[0].Text;
        EncryptedPreferences::UseStore(nullptr);
    }
    engine::StoredFileReport::Clear();
}

}  // namespace
}  // namespace oboro

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "BuildSettings.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/Encrypter.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(Encrypter, StoredFormIsThreeDigitsPerUtf8ByteAndReadsBack)
{
    Encrypter encrypter("kagero");
    for (const std::string& plain : std::vector<std::string>{"NovelData/Chapter0", "朧灯綺譚「つづきから」", "a", "1", std::string("\x7f\x00z", 3)}) {
        std::string stored = encrypter.Encipher(plain);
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
    for (Case c : {Case{"04a", "\"04a\" at position 0", false}, Case{"042256", "\"256\" at position 3", true},
                   Case{"999", "\"999\"", true}}) {
        try {
            encrypter.Decrypt(c.Stored);
            ADD_FAILURE() << c.Stored;
        } catch (const std::out_of_range& error) {
            EXPECT_TRUE(c.Overflow) << c.Stored;
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(c.Overflow) << c.Stored;
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(encrypter.DecryptInt(encrypter.Encipher("12x")), std::invalid_argument);
    EXPECT_THROW(Encrypter(""), std::invalid_argument);
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncryptedPreferences::SetKey(BuildSettings::PreferenceWord);
        EncryptedPreferences::UseStore(&store);
    }
    void TearDown() override
    {
        EncryptedPreferences::SetKey(BuildSettings::PreferenceWord);
        EncryptedPreferences::UseStore(nullptr);
    }
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
};

TEST_F(PreferencesTest, ReadsWritesAndDefaults)
{
    EXPECT_EQ(EncryptedPreferences::GetInt("never"), 0);
    EXPECT_EQ(EncryptedPreferences::GetString("never"), std::nullopt);
    EXPECT_EQ(EncryptedPreferences::GetString("never", "d"), "d");
    EXPECT_FALSE(EncryptedPreferences::HasKey("never"));

    EncryptedPreferences::SetString("empty", "");
    EXPECT_TRUE(EncryptedPreferences::HasKey("empty"));
    EXPECT_EQ(EncryptedPreferences::GetString("empty", "default"), "default");
    EXPECT_EQ(EncryptedPreferences::GetString("empty"), std::nullopt);

    EncryptedPreferences::SetInt("NovelData/Chapter3", 1);
    EXPECT_EQ(EncryptedPreferences::GetInt("NovelData/Chapter3", 0), 1);
    EXPECT_EQ(EncryptedPreferences::GetString("NovelData/Chapter3"), "1");
    EncryptedPreferences::SetFloat("volume", 0.25);
    EXPECT_DOUBLE_EQ(EncryptedPreferences::GetFloat("volume"), 0.25);

    EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/第二章");
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter),
              "NovelData/第二章");
    EncryptedPreferences::DeleteKey(SaveCatalogue::ChapterKey);
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter),
              "NovelData/Chapter0");

    // Nothing plain reaches the store: keys and values are digits only.
    for (std::string key : {"NovelData/Chapter3", "volume", "empty"}) {
        Encrypter encrypter(BuildSettings::PreferenceWord);
        ASSERT_TRUE(store.HasKey(encrypter.Encipher(key)));
        EXPECT_TRUE(AllDigits(store.GetString(encrypter.Encipher(key))));
    }
    EXPECT_FALSE(store.HasKey("NovelData/Chapter3"));
}

TEST_F(PreferencesTest, AnotherWordNoLongerFindsOldValuesAndAnEmptyWordIsRefused)
{
    EncryptedPreferences::SetString("Chapter", "NovelData/Chapter2");
    EncryptedPreferences::SetKey("yugure");
    EXPECT_FALSE(EncryptedPreferences::HasKey("Chapter"));
    EXPECT_THROW(EncryptedPreferences::SetKey(""), std::invalid_argument);
    // The refused word changed nothing.
    EncryptedPreferences::SetString("x", "1");
    EncryptedPreferences::SetKey("yugure");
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
    int version = 7;
    static constexpr auto JsonFields =
        std::make_tuple(JsonField("values", &TestItemList::values), JsonField("version", &TestItemList::version));
};

class JsonClientTest : public ::testing::Test {
protected:
    void SetUp() override { JsonClient::UseDataFolder(folder.Path() / "data"); }
    engine::TemporaryFolder folder;
    Encrypter saveWord{BuildSettings::SaveFileWord};
};

TEST_F(JsonClientTest, ScrambledRecordsRoundTripWithScrambledNamesAndContent)
{
    EXPECT_EQ(JsonClient::Load<TestAdSaveData>("AdKey", true), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "data" / "AppData"));

    JsonClient::Save("AdKey", TestAdSaveData{3}, true);
    JsonClient::Save("AdKey", TestAdSaveData{4}, true);
    auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.Path() / "data" / "AppData"), {});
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
    EXPECT_EQ(partial->version, 7);

    engine::WriteFileAtomically(JsonClient::GetFilePath("empty"), "");
    EXPECT_EQ(JsonClient::Load<TestItemList>("empty", false), std::nullopt);

    engine::WriteFileAtomically(JsonClient::GetFilePath("broken"), "{\"values\":");
    EXPECT_THROW(JsonClient::Load<TestItemList>("broken", false), std::runtime_error);
    engine::WriteFileAtomically(JsonClient::GetFilePath(saveWord.Encipher("digits")), "12x");
    EXPECT_THROW(JsonClient::Load<TestItemList>("digits", true), std::invalid_argument);
}

}  // namespace
}  // namespace oboro

// The corrupt-file test: each stored file in turn is damaged (truncated,
// garbage, the wrong type, a value that does not unscramble, a FIFO in its
// place) and the game starts as it does at launch: the stores are opened,
// every record is read once, and the title's notice is asked for. The game
// must start, keep everything that was readable, bring the damaged file back
// from its previous generation, log which file it was, and tell the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include <sys/stat.h>

#include "BuildSettings.h"
#include "ads/MobileAdsManager.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/EncryptedPreferences.h"
#include "utils/Encrypter.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"
#include "utils/StoredFilesNotice.h"

namespace oboro {
namespace {

namespace fs = std::filesystem;
using AdSaveData = MobileAdsManager::AdSaveData;

// Two generations of a player's progress, as the game writes them.
void Play(const fs::path& data)
{
    engine::PreferenceStore store(data);
    EncryptedPreferences::UseStore(&store);
    JsonClient::UseDataFolder(data);
    for (int generation : {1, 2}) {
        EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter" + std::to_string(generation));
        EncryptedPreferences::SetInt("NovelData/Chapter" + std::to_string(generation), 1);
        store.Save();
        JsonClient::Save(SaveCatalogue::AdSaveKey, AdSaveData(generation), true);
        std::vector<std::string> items{"KiriyaZyou"};
        if (generation == 2) {
            items.push_back("Katana");
        }
        JsonClient::Save(SaveCatalogue::ItemSaveKey, ItemList(items), true);
    }
    EncryptedPreferences::UseStore(nullptr);
}

enum class StoredFile { Preferences, AdRecord, ItemRecord };

fs::path FileOf(const fs::path& data, StoredFile file)
{
    Encrypter word(BuildSettings::SaveFileWord);
    switch (file) {
    case StoredFile::Preferences: return data / "preferences.json";
    case StoredFile::AdRecord: return data / "AppData" / (word.Encipher(SaveCatalogue::AdSaveKey) + ".txt");
    case StoredFile::ItemRecord: return data / "AppData" / (word.Encipher(SaveCatalogue::ItemSaveKey) + ".txt");
    }
    return {};
}

std::string ScrambledChapterKey() { return Encrypter(BuildSettings::PreferenceWord).Encipher(SaveCatalogue::ChapterKey); }

struct Damage {
    const char* Name;
    std::function<void(const fs::path&, StoredFile)> Apply;
};

std::string WrongType(StoredFile file)
{
    Encrypter word(BuildSettings::SaveFileWord);
    switch (file) {
    case StoredFile::Preferences: return R"({"000":["not","a","string"]})";
    case StoredFile::AdRecord: return word.Encipher(R"({"count":"three"})");
    case StoredFile::ItemRecord: return word.Encipher(R"({"values":5})");
    }
    return {};
}

const Damage Damages[] = {
    {"truncated", [](const fs::path& path, StoredFile) { fs::resize_file(path, fs::file_size(path) / 2); }},
    {"garbage", [](const fs::path& path, StoredFile) { engine::WriteFileAtomically(path, "\x7f" "ELF\x02\x01\x01\xff\xfe"); }},
    {"wrong type", [](const fs::path& path, StoredFile file) { engine::WriteFileAtomically(path, WrongType(file)); }},
    {"does not unscramble",
        [](const fs::path& path, StoredFile file) {
            // A file of the right shape whose scrambled text is broken: for
            // the preference file, one value.
            if (file == StoredFile::Preferences) {
                engine::PreferenceStore store(path.parent_path());
                store.SetString(ScrambledChapterKey(), "abc");
                store.Save();
            } else {
                engine::WriteFileAtomically(path, "04a999");
            }
        }},
    {"fifo", [](const fs::path& path, StoredFile) { fs::remove(path); ::mkfifo(path.c_str(), 0600); }},
};

struct Progress {
    std::string Chapter;
    int Reached1;
    int Reached2;
    int AdCount;
    std::vector<std::string> Items;
};

// Starts as the game does and reads back what the title and the play use.
Progress Start(const fs::path& data, std::optional<std::string>& notice)
{
    engine::PreferenceStore store(data);
    EncryptedPreferences::UseStore(&store);
    JsonClient::UseDataFolder(data);
    CheckStoredFilesAtStart();
    notice = StoredFilesNotice();
    Progress progress{EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter),
                      EncryptedPreferences::GetInt("NovelData/Chapter1"), EncryptedPreferences::GetInt("NovelData/Chapter2"),
                      JsonClient::Load<AdSaveData>(SaveCatalogue::AdSaveKey, true).value_or(AdSaveData(0)).count,
                      JsonClient::Load<ItemList>(SaveCatalogue::ItemSaveKey, true).value_or(ItemList(0)).values};
    store.FlushIfDirty();  // as the end of the first frame does
    EncryptedPreferences::UseStore(nullptr);
    return progress;
}

// What the title says when `file` came back one save older: for the
// preferences, the chapter the game goes back to.
std::string RestoredNoticeOf(StoredFile file, const std::string& chapter)
{
    switch (file) {
    case StoredFile::Preferences: return std::string(RestoredNotice) + "\n続きは「" + chapter + "」からです。";
    case StoredFile::AdRecord: return std::string(RestoredNotice) + "\n" + RestoredAdCountNotice;
    case StoredFile::ItemRecord: return std::string(RestoredNotice) + "\n" + RestoredItemsNotice;
    }
    return {};
}

bool AnErrorNames(const engine::LogCapture& log, const std::string& text)
{
    for (const engine::LogLine& line : log.Lines()) {
        if (line.Level == engine::LogLevel::Error && line.Text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(StoredFiles, EachDamagedFileIsRestoredLoggedAndToldAndTheRestIsKept)
{
    for (StoredFile file : {StoredFile::Preferences, StoredFile::AdRecord, StoredFile::ItemRecord}) {
        for (const Damage& damage : Damages) {
            SCOPED_TRACE(std::string(damage.Name) + " " + std::to_string(static_cast<int>(file)));
            engine::TemporaryFolder folder;
            Play(folder.Path());
            const fs::path path = FileOf(folder.Path(), file);
            damage.Apply(path, file);
            engine::StoredFileReport::Clear();
            engine::LogCapture log;
            std::optional<std::string> notice;
            Progress progress = Start(folder.Path(), notice);

            // A bad value inside a good preference file costs that value
            // only, and it comes back from the previous generation; a bad
            // file comes back one save behind.
            bool badValue = file == StoredFile::Preferences && std::string(damage.Name) == "does not unscramble";
            bool preferencesBack = file == StoredFile::Preferences && !badValue;
            if (badValue) {
                // The damaging save kept the second generation as the previous one.
                EXPECT_EQ(progress.Chapter, "NovelData/Chapter2");
                EXPECT_EQ(notice, RestoredNoticeOf(file, "NovelData/Chapter2"));
                EXPECT_TRUE(AnErrorNames(log, ScrambledChapterKey())) << "the stored key";
                EXPECT_EQ(progress.Reached2, 1);
                EXPECT_EQ(progress.AdCount, 2);
                EXPECT_TRUE(AnErrorNames(log, path.string()));
                engine::StoredFileReport::Clear();
                log.Clear();
                Start(folder.Path(), notice);
                EXPECT_EQ(notice, std::nullopt);
                EXPECT_FALSE(AnErrorNames(log, ScrambledChapterKey())) << "set aside once";
                continue;
            }
            EXPECT_EQ(progress.Chapter, preferencesBack ? "NovelData/Chapter1" : "NovelData/Chapter2");
            EXPECT_EQ(progress.Reached1, 1);
            EXPECT_EQ(progress.Reached2, preferencesBack ? 0 : 1);
            EXPECT_EQ(progress.AdCount, file == StoredFile::AdRecord ? 1 : 2);
            EXPECT_EQ(progress.Items, file == StoredFile::ItemRecord ? std::vector<std::string>{"KiriyaZyou"}
                                                                     : (std::vector<std::string>{"KiriyaZyou", "Katana"}));
            EXPECT_EQ(notice, RestoredNoticeOf(file, progress.Chapter));
            EXPECT_TRUE(AnErrorNames(log, path.string())) << "the damaged file is named";
            EXPECT_TRUE(AnErrorNames(log, "restored"));
            // The next start finds everything in order and says nothing.
            engine::StoredFileReport::Clear();
            Start(folder.Path(), notice);
            EXPECT_EQ(notice, std::nullopt);
        }
    }
    engine::StoredFileReport::Clear();
}

TEST(StoredFiles, WhenBothGenerationsAreGoneTheProgressIsResetAndThePlayerTold)
{
    engine::TemporaryFolder folder;
    Play(folder.Path());
    engine::WriteFileAtomically(folder / "preferences.json", "{");
    engine::WriteFileAtomically(folder / "Previous/preferences.json", "");
    engine::StoredFileReport::Clear();
    engine::LogCapture log;
    std::optional<std::string> notice;
    Progress progress = Start(folder.Path(), notice);
    EXPECT_EQ(progress.Chapter, "NovelData/Chapter0");
    EXPECT_EQ(progress.AdCount, 2);  // the records were fine
    EXPECT_EQ(notice, std::optional<std::string>(ResetNotice));
    EXPECT_TRUE(AnErrorNames(log, (folder / "preferences.json").string()));
    AcknowledgeStoredFilesNotice();
    EXPECT_EQ(StoredFilesNotice(), std::nullopt);
}


// Single flipped bits, as a failing card or disk leaves them, at positions
// drawn over the whole file. Before the check files most flips that still
// parse changed the progress without a word ("Chalter2", {"valwes":...}).
// Now every flip is noticed: logged, and the file restored from its
// previous generation. The counts go to the test's output for the record.
TEST(StoredFiles, EveryFlippedBitIsNoticedAndNeverChangesTheProgressSilently)
{
    struct Count {
        int Tried = 0;
        int Noticed = 0;
    };
    std::mt19937 random(20270103);
    for (StoredFile file : {StoredFile::Preferences, StoredFile::ItemRecord}) {
        for (bool withChecks : {false, true}) {
            Count count;
            for (int trial = 0; trial < 24; ++trial) {
                engine::TemporaryFolder folder(engine::TemporaryPlace::MemoryWhenAvailable);
                Play(folder.Path());
                const fs::path path = FileOf(folder.Path(), file);
                if (!withChecks) {
                    for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
                        if (entry.path().extension() == ".check") {
                            fs::remove(entry.path());
                        }
                    }
                }
                std::optional<std::string> notice;
                const Progress before = Start(folder.Path(), notice);
                std::string bytes = engine::ReadWholeFile(path);
                std::size_t bit = random() % (bytes.size() * 8);
                bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
                engine::WriteFileAtomically(path, bytes);
                engine::StoredFileReport::Clear();
                engine::LogCapture log;
                Progress after = Start(folder.Path(), notice);
                bool noticed = std::any_of(log.Lines().begin(), log.Lines().end(),
                    [](const engine::LogLine& line) { return line.Level == engine::LogLevel::Error; });
                ++count.Tried;
                count.Noticed += noticed ? 1 : 0;
                if (withChecks) {
                    SCOPED_TRACE("bit " + std::to_string(bit) + " of " + path.filename().string());
                    EXPECT_TRUE(noticed);
                    EXPECT_EQ(notice, RestoredNoticeOf(file, after.Chapter));
                    // One save behind: the first generation's chapter, items.
                    bool preferences = file == StoredFile::Preferences;
                    EXPECT_EQ(after.Chapter, preferences ? "NovelData/Chapter1" : before.Chapter);
                    EXPECT_EQ(after.Items, preferences ? before.Items : std::vector<std::string>{"KiriyaZyou"});
                }
            }
            std::cout << (file == StoredFile::Preferences ? "preferences" : "item record")
                      << (withChecks ? " with check files: " : " without check files: ") << count.Noticed << " of "
                      << count.Tried << " flipped bits noticed\n";
        }
    }
    engine::StoredFileReport::Clear();
}

}  // namespace
}  // namespace oboro

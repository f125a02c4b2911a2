#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "csv_reader/CsvReader.h"
#include "engine/core/Cancellation.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/model/ChapterPlayer.h"
#include "novel/model/HeadlessReader.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC by predefining __SANITIZE_ADDRESS__. The
// nested #if spares a preprocessor without __has_feature from parsing the call.
#define OBORO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Defining the macro twice with the same body is allowed, so it does no harm when both checks
// hold.
#define OBORO_ADDRESS_SANITIZER 1
#endif
#if defined(OBORO_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace oboro {
namespace {

// The column order has to match the row that MakeChapter writes, in which the four image and sound
// columns stay empty.
constexpr std::string_view Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";
constexpr const char* ChapterPath = "NovelData/Test";

// One script line of a test chapter: the ID, then the speaker and text
// (default: a narrated line), then the method cell.
struct Line {
    int ID;
    std::string Methods;
    std::string Text = "text";
    // This speaker name marks narration; the backlog test expects such a line to be stored with an
    // empty name.
    std::string Name = "Disable";
};

Chapter MakeChapter(const std::vector<Line>& lines, int startID = 0)
{
    std::string text(Header);
    for (const Line& line : lines) {
        // Cells are joined without quoting, so a comma in a text or method cell would shift the
        // columns. Arguments are therefore separated by colons and calls by semicolons. {3,
        // "Goto(1)"} becomes "3,Disable,text,,,,,Goto(1)".
        text += std::to_string(line.ID) + "," + line.Name + "," + line.Text + ",,,,," + line.Methods + "\n";
    }
    Chapter chapter(ChapterPath, startID);
    CsvReader::ReadText(ChapterPath, text, chapter);
    return chapter;
}

// Written by the interstitial test under AdSaveKey, where the default advertising query looks.
// JsonFields names the JSON member, so "count" is part of the saved format.
struct AdSaveRecord {
    int count = 0;
    static constexpr auto JsonFields = std::make_tuple(JsonField("count", &AdSaveRecord::count));
};

class ChapterPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncryptedPreferences::UseStore(&store);
        JsonClient::UseDataFolder(folder.Path() / "data");
    }
    // The store is a member of the fixture and is destroyed with it, so the global pointer has to
    // be withdrawn first.
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }

    struct Outcome {
        CancelData Cancel;
        // The line IDs in the order they were published; a line shown again appears again.
        std::vector<int> Shown;
        int Interstitials = 0;
        int EndRolls = 0;
    };

    // Plays with clean-up, answering every line; `choices` answers showings
    // of a line ID in turn.
    Outcome Play(Chapter& chapter, std::multimap<int, int> choices = {})
    {
        // A play that fails must come out of this helper as an exception; the test of bad jump
        // arguments catches it there.
        Outcome outcome;
        ChapterPlayer player(backlog, advertisingRemoved);
        // The reader and its handlers must be in place before Play is called, because Play
        // publishes the first line before it returns and an event without a listener is lost.
        HeadlessReader reader(player);
        for (auto [lineID, target] : choices) {
            reader.Choose(lineID, target);
        }
        // Runs inside the publish, before the player decides what follows. A flag that onLine sets
        // here is therefore seen by a GotoByFlag on the very same line.
        reader.OnLine = [&](const Conversation& line) {
            outcome.Shown.push_back(line.ID);
            if (onLine) onLine(line);
        };
        reader.OnInterstitial = [&] { ++outcome.Interstitials; };
        reader.OnEndRoll = [&] { ++outcome.EndRolls; };
        engine::CancellationSource source;
        engine::Task<> play = player.Play(chapter, outcome.Cancel, true, source.Token());
        reader.Run(driver, play, 100000);
        EXPECT_EQ(player.ChapterPath(), chapter.Path);
        return outcome;
    }

    // Declaration order matters: the store is built from the folder's path and the driver from the
    // loop, and destruction runs the other way round.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::LogCapture log;
    Backlog backlog;
    // Left empty, it makes the player use its default query, which reads the saved record; the
    // interstitial test switches between the two.
    ChapterPlayer::AdvertisingRemovedQuery advertisingRemoved;
    std::function<void(const Conversation&)> onLine;
};

TEST_F(ChapterPlayerTest, DecidesInTheFixedOrder)
{
    enum End { Completed, NextChapter, Title };
    struct Case {
        const char* Name;
        std::vector<Line> Lines;
        int StartID;
        std::map<std::string, int> Flags;
        std::multimap<int, int> Choices;
        std::vector<int> Shown;
        End Ending;
        std::string NextChapterPath = "";
        int Interstitials = 0;
        int EndRolls = 0;
    };
    const std::vector<Case> cases{
        {"plays from the first line", {{0, ""}, {1, ""}, {2, ""}}, 0, {}, {}, {0, 1, 2}, Completed},
        {"passes over lines before the start", {{5, ""}, {1, ""}, {2, ""}}, 1, {}, {}, {1, 2}, Completed},
        {"a start ID that no line has", {{0, ""}, {1, ""}}, 9, {}, {}, {}, Completed},
        {"the first of two equal IDs", {{0, "Goto(1)"}, {1, ""}, {2, ""}, {1, ""}}, 0, {}, {}, {0, 1, 2, 1}, Completed},
        {"Goto jumps forward", {{0, "Goto(2)"}, {1, ""}, {2, ""}}, 0, {}, {}, {0, 2}, Completed},
        {"Goto beats ChapterGoto", {{0, "ChapterGoto(NovelData/X);Goto(2)"}, {1, ""}, {2, ""}}, 0, {}, {}, {0, 2},
         Completed},
        {"the first Goto counts", {{0, "Goto(2);Goto(1)"}, {1, ""}, {2, ""}}, 0, {}, {}, {0, 2}, Completed},
        {"ChapterGoto", {{0, ""}, {1, "ChapterGoto(NovelData/X)"}, {2, ""}}, 0, {}, {}, {0, 1}, NextChapter,
         "NovelData/X"},
        {"ChapterGoto beats ChapterGotoWithAd", {{0, "ChapterGotoWithAd(NovelData/Y);ChapterGoto(NovelData/X)"}}, 0,
         {}, {}, {0}, NextChapter, "NovelData/X"},
        {"ChapterGotoWithAd asks for an interstitial", {{0, "ChapterGotoWithAd(NovelData/Y)"}}, 0, {}, {}, {0},
         NextChapter, "NovelData/Y", 1},
        {"GotoByFlag on an unset flag", {{0, "GotoByFlag(F:1:2)"}, {1, "GotoTitle"}, {2, ""}}, 0, {}, {}, {0, 2},
         Completed},
        {"GotoByFlag on a set flag", {{0, "GotoByFlag(F:1:2)"}, {1, "GotoTitle"}, {2, ""}}, 0, {{"F", 1}}, {},
         {0, 1}, Title},
        {"GotoByFlag: only 1 is set", {{0, "GotoByFlag(F:1:2)"}, {1, "GotoTitle"}, {2, ""}}, 0, {{"F", 2}}, {},
         {0, 2}, Completed},
        {"ChapterGotoWithAd beats GotoByFlag", {{0, "GotoByFlag(F:1:2);ChapterGotoWithAd(NovelData/Y)"}}, 0, {}, {},
         {0}, NextChapter, "NovelData/Y", 1},
        {"ChapterGotoByFlag unset", {{0, "ChapterGotoByFlag(F:NovelData/A:NovelData/B)"}}, 0, {}, {}, {0},
         NextChapter, "NovelData/B"},
        {"ChapterGotoByFlag set", {{0, "ChapterGotoByFlag(F:NovelData/A:NovelData/B)"}}, 0, {{"F", 1}}, {}, {0},
         NextChapter, "NovelData/A"},
        {"GotoByFlag beats ChapterGotoByFlag", {{0, "ChapterGotoByFlag(F:NovelData/A:NovelData/B);GotoByFlag(F:1:1)"}, {1, ""}},
         0, {}, {}, {0, 1}, Completed},
        {"GotoTitle", {{0, "GotoTitle"}, {1, ""}}, 0, {}, {}, {0}, Title},
        {"GotoTitle beats GotoEndRoll", {{0, "GotoEndRoll;GotoTitle"}}, 0, {}, {}, {0}, Title},
        {"GotoEndRoll", {{0, "GotoEndRoll"}, {1, ""}}, 0, {}, {}, {0}, Title, "", 0, 1},
        {"a choice", {{0, "Select2(a:b:2:3)"}, {1, ""}, {2, ""}, {3, ""}}, 0, {}, {{0, 3}}, {0, 3}, Completed},
        {"a choice waits behind the line's own jump",
         {{0, "Goto(2)"}, {1, ""}, {2, ""}, {3, ""}}, 0, {}, {{0, 3}}, {0, 2, 3}, Completed},
        {"a choice loses to GotoEndRoll", {{0, "GotoEndRoll"}, {1, ""}}, 0, {}, {{0, 1}}, {0}, Title, "", 0, 1},
        {"a choice back to an earlier line", {{0, ""}, {1, ""}, {2, ""}}, 0, {}, {{1, 0}, {1, 0}}, {0, 1, 0, 1, 0, 1, 2},
         Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EncryptedPreferences::DeleteAll();
        for (const auto& [key, value] : c.Flags) {
            EncryptedPreferences::SetInt(key, value);
        }
        Chapter chapter = MakeChapter(c.Lines, c.StartID);
        Outcome outcome = Play(chapter, c.Choices);
        EXPECT_EQ(outcome.Shown, c.Shown);
        EXPECT_EQ(outcome.Cancel.IsCompleted, c.Ending == Completed);
        EXPECT_EQ(outcome.Cancel.IsCanceled, c.Ending != Completed);
        EXPECT_EQ(outcome.Cancel.GotoTitle, c.Ending == Title);
        EXPECT_EQ(outcome.Cancel.ChapterPath, c.NextChapterPath);
        EXPECT_EQ(outcome.Interstitials, c.Interstitials);
        EXPECT_EQ(outcome.EndRolls, c.EndRolls);
        // The remembered chapter is the one played, the target is marked.
        EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey), ChapterPath);
        if (!c.NextChapterPath.empty()) {
            EXPECT_EQ(EncryptedPreferences::GetInt(c.NextChapterPath, 0), 1);
        }
        for (const char* other : {"NovelData/A", "NovelData/B", "NovelData/X", "NovelData/Y"}) {
            if (other != c.NextChapterPath) {
                EXPECT_FALSE(EncryptedPreferences::HasKey(other)) << other;
            }
        }
    }
}

// A jump the script cannot make fails the play with a script error naming
// the chapter, the line and the method, and stores nothing of it: a chapter
// that does not exist is never marked as reached.
TEST_F(ChapterPlayerTest, AJumpToALineOrChapterThatDoesNotExistIsAScriptError)
{
    struct Case {
        std::vector<Line> Lines;
        std::multimap<int, int> Choices;
        std::string Message;
    };
    const std::vector<Case> cases{
        {{{0, ""}, {3, "Goto(-5)"}, {1, ""}}, {}, "Script error: NovelData/Test line 3, Goto: no line of the chapter has ID -5"},
        {{{0, "GotoByFlag(F:1:9)"}, {1, ""}}, {}, "Script error: NovelData/Test line 0, GotoByFlag: no line of the chapter has ID 9"},
        {{{0, "Select2(a:b:1:4)"}, {1, ""}}, {{0, 4}}, "Script error: NovelData/Test line 0, the choice: no line of the chapter has ID 4"},
        {{{0, "ChapterGoto(NovelData/NoSuchChapter)"}}, {},
         "Script error: NovelData/Test line 0, ChapterGoto: there is no chapter \"NovelData/NoSuchChapter\""},
        {{{0, "ChapterGotoWithAd(NovelData/NoSuchChapter)"}}, {},
         "Script error: NovelData/Test line 0, ChapterGotoWithAd: there is no chapter \"NovelData/NoSuchChapter\""},
        {{{0, "ChapterGotoByFlag(F:NovelData/A:NovelData/NoSuchChapter)"}}, {},
         "Script error: NovelData/Test line 0, ChapterGotoByFlag: there is no chapter \"NovelData/NoSuchChapter\""},
        {{{0, "ChapterGoto()"}}, {}, "Script error: NovelData/Test line 0, ChapterGoto: the chapter path is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        EncryptedPreferences::DeleteAll();
        Chapter chapter = MakeChapter(c.Lines);
        ChapterPlayer player(backlog, [] { return true; });
        player.SetChapterExistsQuery([](const std::string& path) { return path == "NovelData/A"; });
        HeadlessReader reader(player);
        for (auto [lineID, target] : c.Choices) {
            reader.Choose(lineID, target);
        }
        CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, true, {});
        try {
            reader.Run(driver, play);
            ADD_FAILURE() << "the play ended without an error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
        EXPECT_FALSE(cancel.IsCompleted) << "no \"ended without a jump\"";
        EXPECT_TRUE(cancel.ChapterPath.empty());
        for (const char* chapterKey : {"NovelData/NoSuchChapter", "NovelData/A", ""}) {
            EXPECT_FALSE(EncryptedPreferences::HasKey(chapterKey)) << chapterKey;
        }
    }
}

TEST_F(ChapterPlayerTest, InterstitialIsSkippedWhenAdvertisingIsOff)
{
    struct Case {
        const char* Name;
        std::optional<int> SavedCount;  // nullopt: no saved record, default query
        std::optional<bool> Injected;   // an injected answer instead
        int Interstitials;
    };
    // The limit lies between four and five saved advertisements. In the last row the saved 5 alone
    // would suppress the interstitial, so it appears only if the injected answer takes precedence
    // over the record.
    const std::vector<Case> cases{
        {"fresh install", std::nullopt, std::nullopt, 1},
        {"four rewarded advertisements", 4, std::nullopt, 1},
        {"five rewarded advertisements", 5, std::nullopt, 0},
        {"seven rewarded advertisements", 7, std::nullopt, 0},
        {"the manager says off", std::nullopt, true, 0},
        {"the manager says on, whatever is saved", 5, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the record of the previous case; otherwise a row without a saved count would be
        // decided by the count before it.
        std::filesystem::remove_all(folder.Path() / "data");
        if (c.SavedCount) {
            JsonClient::Save(SaveCatalogue::AdSaveKey, AdSaveRecord{*c.SavedCount}, true);
        }
        advertisingRemoved = c.Injected ? ChapterPlayer::AdvertisingRemovedQuery([v = *c.Injected] { return v; })
                                        : ChapterPlayer::AdvertisingRemovedQuery();
        Chapter chapter = MakeChapter({{0, "ChapterGotoWithAd(NovelData/Chapter2)"}});
        Outcome outcome = Play(chapter);
        EXPECT_EQ(outcome.Interstitials, c.Interstitials);
        EXPECT_TRUE(outcome.Cancel.IsCanceled);
        EXPECT_EQ(outcome.Cancel.ChapterPath, "NovelData/Chapter2");
        EXPECT_EQ(EncryptedPreferences::GetInt("NovelData/Chapter2"), 1);
    }
}

TEST_F(ChapterPlayerTest, BacklogTakesLinesWithTextAndEveryReplay)
{
    Chapter chapter = MakeChapter({
        {0, "", "Disable", "澪"},
        {1, "", "", "湊"},
        {2, "", "霧が出てきた。", "Disable"},
        {3, "GotoByFlag(Done:4:2)", "行こう。", "湊"},
        {4, ""},
    });
    int showingsOfThree = 0;
    onLine = [&](const Conversation& line) {
        if (line.ID == 3 && ++showingsOfThree == 2) {
            EncryptedPreferences::SetInt("Done", 1);
        }
    };
    Outcome outcome = Play(chapter);
    EXPECT_EQ(outcome.Shown, (std::vector<int>{0, 1, 2, 3, 2, 3, 4}));
    EXPECT_TRUE(outcome.Cancel.IsCompleted);
    std::vector<Backlog::BacklogItem> items(backlog.Enumerate().begin(), backlog.Enumerate().end());
    EXPECT_EQ(items, (std::vector<Backlog::BacklogItem>{
                         {"", "霧が出てきた。"}, {"湊", "行こう。"}, {"", "霧が出てきた。"}, {"湊", "行こう。"}, {"", "text"}}));
    // Every start logs the size again; every line its ID.
    int sizes = 0, ids = 0;
    for (const engine::LogLine& line : log.Lines()) {
        // The comparison adds 1 for a match and 0 otherwise. The size is that of the whole
        // chapter, so it stays 5 even when a play starts further down.
        sizes += line.Text == "Chapter Size : 5";
        ids += line.Text.starts_with("Chapter ID : ");
    }
    EXPECT_EQ(sizes, 3);
    EXPECT_EQ(ids, 7);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Chapter ID : 4"));
}

TEST_F(ChapterPlayerTest, ChapterStartCleanUpDeletesExactlyItsKeysOnce)
{
    Chapter chapter = MakeChapter({
        {0, "Goto(3)"},
        {3, "Select5-2(a:b:c:d:e:10:11:12:13:14:0)"},
        {4, "Select3(a:b:c:5:6:7)"},
        {5, "Shake;Select5-2(a:b:c:d:e:10:11:12:13:14:0)"},
    });
    const std::vector<std::string> deleted{"NovelData/Test:3", "NovelData/Test:5", "NayaCount", "Chapter9-1_1",
                                           "Chapter9_2"};
    // Near misses: lines without a Select5-2, the same line ID in another chapter, the bare
    // chapter path and a key without an ID. A clean-up that deleted by prefix would take some of
    // them.
    const std::vector<std::string> kept{"NovelData/Test:4", "NovelData/Test:0", "NovelData/Other:3", "SelectableNaya",
                                        "Chapter4-1Select2B", "NovelData/Test", "NovelData/Test:"};
    for (const std::string& key : deleted) EncryptedPreferences::SetInt(key, 9);
    for (const std::string& key : kept) EncryptedPreferences::SetInt(key, 9);

    // A counter written during the play survives the play again of Goto(3).
    onLine = [&](const Conversation& line) {
        if (line.ID == 0) EncryptedPreferences::SetInt("NayaCount", 2);
    };
    Outcome outcome = Play(chapter);
    EXPECT_EQ(outcome.Shown, (std::vector<int>{0, 3, 4, 5}));
    for (const std::string& key : deleted) {
        EXPECT_EQ(EncryptedPreferences::HasKey(key), key == "NayaCount") << key;
    }
    EXPECT_EQ(EncryptedPreferences::GetInt("NayaCount"), 2);
    for (const std::string& key : kept) {
        EXPECT_EQ(EncryptedPreferences::GetInt(key), 9) << key;
    }

    // Without the clean-up nothing is deleted.
    EncryptedPreferences::SetInt("Chapter9_2", 1);
    // Plays the same chapter with the clean-up switched off; the key set just above is one that
    // the first play deleted.
    ChapterPlayer player(backlog);
    HeadlessReader reader(player);
    CancelData cancel;
    engine::Task<> play = player.Play(chapter, cancel, false, {});
    reader.Run(driver, play);
    EXPECT_EQ(EncryptedPreferences::GetInt("Chapter9_2"), 1);
}

TEST_F(ChapterPlayerTest, WaitsOneFrameAndThenForTheReader)
{
    Chapter chapter = MakeChapter({{0, ""}, {1, ""}});
    ChapterPlayer player(backlog);
    std::vector<int> shown;
    engine::Disposable subscription =
        player.DisplayAsObservable().Subscribe([&](const Conversation& line) { shown.push_back(line.ID); });
    CancelData cancel;
    engine::Task<> play = player.Play(chapter, cancel, true, {});
    EXPECT_EQ(shown, std::vector<int>{0});

    // Nothing moves before the answer.
    driver.Step(5);
    EXPECT_EQ(shown, std::vector<int>{0});
    // Answered frames later: the player goes on inside the call.
    player.RequestNextConversation();
    EXPECT_EQ(shown, (std::vector<int>{0, 1}));
    // Answered inside the line's own frame, before the player's yield is
    // over: latched, it counts, and the play goes on when the yield ends.
    player.RequestNextConversation();
    EXPECT_FALSE(play.IsCompleted());
    driver.Step();
    EXPECT_TRUE(play.IsCompleted());
    EXPECT_TRUE(cancel.IsCompleted);
}

TEST_F(ChapterPlayerTest, AnEarlyAnswerCountsAndAStaleOneDoesNot)
{
    // The presenters that answer early: inside the publish, after their own
    // one-frame yield (it ends in the same update stage as the player's),
    // and a tap in the next frame's input stage.
    struct Case {
        const char* Name;
        // Called from inside the publish. Each of these answers arrives no later than the end of
        // the player's yield, so it is the latch that keeps it until the player looks for it.
        std::function<void(ChapterPlayer&)> OnLine;
    };
    std::vector<Case> cases = {
        {"inside the publish", [](ChapterPlayer& player) { player.RequestNextConversation(); }},
        {"after its own yield",
         [](ChapterPlayer& player) {
             engine::Async([&player]() -> engine::Task<> {
                 co_await engine::Yield();
                 player.RequestNextConversation();
             }).Forget();
         }},
        {"in the next input stage",
         [this](ChapterPlayer& player) {
             // The callback has to remove itself by an ID that exists only once AddStageCallback
             // has returned. The shared cell is filled then and read when the callback runs.
             // Without the removal it would go on answering in later frames, for lines it does not
             // belong to.
             auto id = std::make_shared<int>(0);
             *id = loop.AddStageCallback(engine::FrameStage::Input, [this, &player, id] {
                 loop.RemoveStageCallback(*id);
                 player.RequestNextConversation();
             });
         }},
    };
    for (const Case& c : cases) {
        Chapter chapter = MakeChapter({{0, ""}, {1, ""}, {2, ""}});
        ChapterPlayer player(backlog);
        std::vector<int> shown;
        engine::Disposable subscription = player.DisplayAsObservable().Subscribe([&](const Conversation& line) {
            shown.push_back(line.ID);
            c.OnLine(player);
        });
        CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, false, {});
        driver.RunUntilDone(play, 10);
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2})) << c.Name;
        EXPECT_TRUE(cancel.IsCompleted) << c.Name;
    }

    // An answer given before a line is published belongs to no line.
    Chapter chapter = MakeChapter({{0, ""}});
    ChapterPlayer player(backlog);
    player.RequestNextConversation();
    CancelData cancel;
    engine::Task<> play = player.Play(chapter, cancel, false, {});
    driver.Step(3);
    EXPECT_FALSE(play.IsCompleted());
    player.RequestNextConversation();
    EXPECT_TRUE(play.IsCompleted());
}

// The model runs on injected answers alone: no store, no manager.
struct MemoryPreferences : IPreferenceStore {
    // std::less<> lets find and contains take a string_view directly; operator[] needs an owned
    // key, hence the std::string made in the setters.
    std::map<std::string, std::string, std::less<>> Strings;
    std::map<std::string, int, std::less<>> Ints;
    void SetString(std::string_view key, std::string_view value) override { Strings[std::string(key)] = value; }
    void SetInt(std::string_view key, int value) override { Ints[std::string(key)] = value; }
    int GetInt(std::string_view key, int defaultValue) override
    {
        // Looks the key up without operator[], which would insert it and make a later HasKey true
        // for a key that was only read.
        auto it = Ints.find(key);
        return it != Ints.end() ? it->second : defaultValue;
    }
    bool HasKey(std::string_view key) override { return Ints.contains(key) || Strings.contains(key); }
    void DeleteKey(std::string_view key) override
    {
        // Goes through find because erasing by a string_view key needs C++23. A key may be present
        // in both maps, so both are searched.
        if (auto it = Ints.find(key); it != Ints.end()) Ints.erase(it);
        if (auto it = Strings.find(key); it != Strings.end()) Strings.erase(it);
    }
};
struct FixedAdRemoval : IAdRemovalQuery {
    bool Removed = false;
    // Counts the queries, so the test can tell that the player asked this object, and how often.
    int Asked = 0;
    bool IsAdvertisingRemoved() override
    {
        ++Asked;
        return Removed;
    }
};

TEST(ChapterPlayerServices, TheModelUsesOnlyTheInjectedStoreAndQuery)
{
    EncryptedPreferences::UseStore(nullptr);  // the game's store is not there
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    Backlog backlog;
    MemoryPreferences preferences;
    preferences.Ints["Flag"] = 1;
    preferences.Ints["NayaCount"] = 3;
    FixedAdRemoval ads;
    ads.Removed = true;
    Chapter chapter = MakeChapter({{0, "GotoByFlag(Flag:2:1)"}, {1, ""}, {2, "ChapterGotoWithAd(NovelData/Chapter2)"}});
    ChapterPlayer player(backlog, ads, preferences);
    HeadlessReader reader(player);
    CancelData cancel;
    engine::Task<> play = player.Play(chapter, cancel, true, {});
    reader.Run(driver, play);
    // The key is spelled out here, while the fixture's tests use SaveCatalogue::ChapterKey, so
    // changing the stored name shows up as a failure.
    EXPECT_EQ(preferences.Strings["Chapter"], ChapterPath);
    EXPECT_EQ(preferences.Ints["NovelData/Chapter2"], 1);
    EXPECT_FALSE(preferences.HasKey("NayaCount"));
    EXPECT_EQ(ads.Asked, 1);
    EXPECT_TRUE(cancel.IsCanceled);
    EXPECT_EQ(cancel.ChapterPath, "NovelData/Chapter2");
}

TEST_F(ChapterPlayerTest, InterstitialAndEndRollWaitForTheirAnswers)
{
    struct Case {
        const char* Methods;
        bool Interstitial;
    };
    for (Case c : {Case{"ChapterGotoWithAd(NovelData/Chapter1)", true}, Case{"GotoEndRoll", false}}) {
        SCOPED_TRACE(c.Methods);
        advertisingRemoved = [] { return false; };
        Chapter chapter = MakeChapter({{0, c.Methods}});
        ChapterPlayer player(backlog, advertisingRemoved);
        // One counter serves both streams, so a value of 1 also rules out that both requests were
        // published for one line.
        int requests = 0;
        engine::Disposable interstitial =
            player.RequestInterstitialAsAsObservable().Subscribe([&](const engine::Unit&) { ++requests; });
        engine::Disposable endRoll = player.RequestEndRollAsObservable().Subscribe([&](const engine::Unit&) { ++requests; });
        CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, true, {});
        // Ends the player's one-frame yield. The answer below then resumes the play inside the
        // call, and the request is counted without another step.
        driver.Step();
        player.RequestNextConversation();
        EXPECT_EQ(requests, 1);
        driver.Step(120);
        EXPECT_FALSE(play.IsCompleted());
        // The other answer does not end the wait.
        c.Interstitial ? player.FinishEndRoll() : player.CloseInterstitial();
        EXPECT_FALSE(play.IsCompleted());
        c.Interstitial ? player.CloseInterstitial() : player.FinishEndRoll();
        EXPECT_TRUE(play.IsCompleted());
        play.Result();
        EXPECT_TRUE(cancel.IsCanceled);
    }
}

TEST_F(ChapterPlayerTest, CancellingTheTokenEndsTheWaitsForTheReaderAndTheEndRoll)
{
    for (bool atEndRoll : {false, true}) {
        SCOPED_TRACE(atEndRoll ? "end roll" : "reader");
        Chapter chapter = MakeChapter({{0, "GotoEndRoll"}});
        ChapterPlayer player(backlog);
        engine::CancellationSource source;
        CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, true, source.Token());
        driver.Step();
        if (atEndRoll) {
            player.RequestNextConversation();
        }
        driver.Step();
        EXPECT_FALSE(play.IsCompleted());
        source.Cancel();
        // The play must end inside Cancel(), with no further frame. ASSERT leaves the test at once
        // if it has not, since asking an unfinished play whether it was cancelled would prove
        // nothing.
        ASSERT_TRUE(play.IsCompleted());
        EXPECT_TRUE(play.IsCanceled());
    }
}

TEST_F(ChapterPlayerTest, BadJumpArgumentsFailThePlayNamingTheLine)
{
    struct Case {
        const char* Methods;
        std::map<std::string, int> Flags;
        std::string Message;
    };
    // The number of arguments needed depends on the branch. F is unset for GotoByFlag(F:1), which
    // therefore needs the third argument; F is set for ChapterGotoByFlag(F), which needs just the
    // second. Goto does not count: without an argument it reports an empty one.
    const std::vector<Case> cases{
        {"Goto(x)", {}, "NovelData/Test, line ID 0: Goto argument 1 \"x\" is not an integer"},
        {"Goto", {}, "NovelData/Test, line ID 0: Goto argument 1 \"\" is not an integer"},
        {"GotoByFlag(F:1)", {}, "NovelData/Test, line ID 0: GotoByFlag needs 3 arguments, the script gives 2"},
        {"ChapterGotoByFlag(F)", {{"F", 1}}, "NovelData/Test, line ID 0: ChapterGotoByFlag needs 2 arguments, the script gives 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Methods);
        EncryptedPreferences::DeleteAll();
        for (const auto& [key, value] : c.Flags) EncryptedPreferences::SetInt(key, value);
        Chapter chapter = MakeChapter({{0, c.Methods}, {1, ""}});
        try {
            Play(chapter);
            // ADD_FAILURE records the failure without throwing, so the catch below does not see it
            // and the loop goes on.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
    // The untaken branch is not looked at.
    Chapter lenient = MakeChapter({{0, "GotoByFlag(F:1)"}, {1, ""}});
    EncryptedPreferences::SetInt("F", 1);
    EXPECT_EQ(Play(lenient).Shown, (std::vector<int>{0, 1}));
}

// Bytes currently allocated on the heap. Under AddressSanitizer malloc is replaced, so the figure
// has to come from the sanitizer; otherwise glibc's mallinfo2 supplies it.
std::size_t AllocatedBytes()
{
#if defined(OBORO_ADDRESS_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A script that jumps back thousands of times plays in place: neither the
// stack nor the heap grows with the number of jumps.
TEST(ChapterPlayerLoop, ThousandsOfJumpsBackGrowNeitherStackNorHeap)
{
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    EncryptedPreferences::UseStore(&store);
    // The loop logs an ID for more than 20000 showings. No LogCapture is made here either, since
    // the lines it keeps would count as heap growth.
    engine::Log::SetStandardErrorEnabled(false);
    {
        engine::FrameLoop loop;
        engine::DeterministicDriver driver(loop);
        Backlog backlog;
        Chapter chapter = MakeChapter({{0, "", "行こう。", "湊"}, {1, "GotoByFlag(Done:2:0)"}, {2, ""}});
        ChapterPlayer player(backlog, [] { return false; });
        HeadlessReader reader(player);
        constexpr int Jumps = 10000;
        int showings = 0;
        std::size_t heapEarly = 0, heapLate = 0;
        std::uintptr_t stackEarly = 0, stackLate = 0;
        reader.OnLine = [&](const Conversation& line) {
            // Sampling at one line alone compares like with like: the same handler, reached by the
            // same path in each round.
            if (line.ID != 0) return;
            // The frame itself, not a local's address: with ASan's stack-use-after-return
            // check, locals live on a separate fake stack whose addresses vary from call to call.
            auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            ++showings;
            // The first sample waits for 100 rounds, so that buffers filled during the first
            // rounds are not taken for growth.
            if (showings == 100) {
                heapEarly = AllocatedBytes();
                stackEarly = here;
            } else if (showings == Jumps) {
                heapLate = AllocatedBytes();
                stackLate = here;
                EncryptedPreferences::SetInt("Done", 1);
            }
        };
        CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, true, {});
        reader.Run(driver, play);
        EXPECT_EQ(showings, Jumps);
        EXPECT_TRUE(cancel.IsCompleted);
        EXPECT_EQ(stackLate, stackEarly);
        // A nested play per jump would hold thousands of coroutine frames.
        EXPECT_LT(static_cast<long long>(heapLate) - static_cast<long long>(heapEarly), 16 * 1024)
            << heapEarly << " bytes after 100 jumps, " << heapLate << " after " << Jumps;
    }
    // Both settings are global, so they are put back for the tests that follow. The inner block
    // has by then destroyed the player and the loop, while the store still exists.
    engine::Log::SetStandardErrorEnabled(true);
    EncryptedPreferences::UseStore(nullptr);
}

}  // namespace
}  // namespace oboro

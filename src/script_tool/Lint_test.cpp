// The lint on small fixture stories, each with a planted fault, and on the
// shipped story, whose findings must be none or the deliberate ones listed
// in docs/STORY.md.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"
#include "script_tool/Lint.h"
#include "script_tool/StoryMap.h"

namespace oboro::script_tool {
namespace {

constexpr const char* Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";

// A story folder made of chapter files ("Chapter0" → NovelData/Chapter0.csv).
class FixtureStory {
public:
    // Writes each map entry as NovelData/NAME.csv with the header put in front, so a test gives
    // only the data rows, each ending in a newline. The folder is created before the loop, so even
    // an empty map leaves a NovelData folder to read.
    explicit FixtureStory(const std::map<std::string, std::string>& chapters)
    {
        std::filesystem::create_directories(_folder / "NovelData");
        for (const auto& [name, rows] : chapters) {
            engine::WriteFileAtomically(_folder / "NovelData" / (name + ".csv"), std::string(Header) + rows);
        }
    }
    const std::filesystem::path& Path() const { return _folder.Path(); }
    // Puts a further file, such as a template or Data/ChapterList.json, at a path relative to the
    // story's root, creating its parent folders first. Lint reads the folder when it is called, so
    // files must be added before that.
    void Add(const std::string& file, const std::string& text)
    {
        std::filesystem::create_directories((_folder.Path() / file).parent_path());
        engine::WriteFileAtomically(_folder.Path() / file, text);
    }

private:
    engine::TemporaryFolder _folder;
};

// Gives one finding per line for a failure message. Each line starts with its own break, so the
// text can follow directly after "found:", and a report without findings gives an empty string.
std::string Listing(const LintReport& report)
{
    std::string text;
    for (const Finding& finding : report.Findings) {
        text += "\n  " + finding.Text();
    }
    return text;
}

// Whether some finding is in `file` at `line` and has `words` in its message.
bool Has(const LintReport& report, const std::string& file, int line, const std::string& words)
{
    for (const Finding& finding : report.Findings) {
        // A finding's file is a display path that depends on the working directory, so only its
        // end is compared. Keeping "NovelData/" in the compared part makes the whole file name
        // match, not just its last letters.
        if (finding.File.ends_with("NovelData/" + file + ".csv") && finding.Line == line &&
            finding.Message.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct PlantedFault {
    // Becomes the suffix of the generated test's name, so it must be unique within the suite and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* Name;
    std::map<std::string, std::string> Chapters;
    // File, file line (the header is line 1) and words of each expected finding.
    std::vector<std::tuple<std::string, int, std::string>> Expected;
};

class LintFindsPlantedFaults : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(LintFindsPlantedFaults, EachFaultWithItsFileAndLine)
{
    const PlantedFault& fault = GetParam();
    FixtureStory story(fault.Chapters);
    LintReport report = Lint(story.Path());
    // Only a part of each message is compared, so an entry should hold enough words to pick out
    // one finding.
    for (const auto& [file, line, words] : fault.Expected) {
        EXPECT_TRUE(Has(report, file, line, words)) << "missing " << file << ":" << line << ": ..." << words
                                                    << "...; found:" << Listing(report);
    }
    // The loop shows that the expected findings are there, and the equal count that nothing else
    // was reported. This holds only while each expected entry matches a different finding: two
    // entries matching the same one would leave room for an unexpected extra.
    EXPECT_EQ(report.Findings.size(), fault.Expected.size()) << Listing(report);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LintFindsPlantedFaults,
    ::testing::Values(
        PlantedFault{"UnreachableButton",
                     {{"Chapter0", "0,Disable,刀を使うか,,,,,SelectChapter5(a:b:c:d:10:20:30:40)\n"
                                   "10,Disable,a,,,,,GotoTitle\n"
                                   "20,Disable,b,,,,,GotoTitle\n"
                                   "30,Disable,c,,,,,GotoTitle\n"
                                   "40,Disable,d,,,,,GotoTitle\n"
                                   "50,Disable,もらう,,,,,ItemGet(FurubitaZyuuen);Goto(0)\n"}},
                     {{"Chapter0", 2, "button 3 (\"c\") of SelectChapter5 can never be pressed: it needs the item \"Katana\""},
                      {"Chapter0", 2, "button 4 (\"d\") of SelectChapter5 can never be pressed: it needs the flag"},
                      {"Chapter0", 2, "button 1 (\"a\") of SelectChapter5 can never be pressed"},
                      {"Chapter0", 2, "item \"Katana\" is tested here, but no line gives it"},
                      {"Chapter0", 2, "item \"KiriyaZyou\" is tested here, but no line gives it"},
                      {"Chapter0", 2, "flag \"Chapter4-1Select2B\" is read here, but no line sets it"},
                      {"Chapter0", 3, "no playthrough reaches line ID 10, an ending among them: button 1 (\"a\") of "
                                      "SelectChapter5 at line ID 0 leads there, and no playthrough can press it"},
                      {"Chapter0", 7, "item \"FurubitaZyuuen\" is given here, but never shown"},
                      {"Chapter0", 5, "no playthrough reaches line ID 30 nor the 2 lines after it (to ID 50), an ending"}}},
        PlantedFault{"FlagNeverSet",
                     {{"Chapter0", "0,Disable,はじまり,,,,,SetFlagFalse(Brave)\n"
                                   "1,Disable,分かれ道,,,,,GotoByFlag(Brave:10:20)\n"
                                   "10,Disable,勇気,,,,,GotoEndRoll\n"
                                   "20,Disable,臆病,,,,,GotoTitle\n"}},
                     {{"Chapter0", 3, "flag \"Brave\" is read here, but no line sets it (SetFlagTrue)"},
                      {"Chapter0", 4, "no playthrough reaches line ID 10, an ending among them: GotoByFlag at line "
                                      "ID 1 goes there when \"Brave\" is 1, and it never is there"}}},
        PlantedFault{"LoopWithNoWayOut",
                     {{"Chapter0", "0,Disable,どっち,,,,,Select2(帰る:進む:10:20)\n"
                                   "10,Disable,帰った,,,,,GotoTitle\n"
                                   "20,Disable,霧の中,,,,,\n"
                                   "21,Disable,また霧の中,,,,,Goto(20)\n"}},
                     {{"Chapter0", 2, "after the choice that leads to line ID 20, no ending can be reached: the "
                                      "playthrough goes round lines ID 0, 20, 21 for ever"}}},
        PlantedFault{"CounterPastItsTargets",
                     {{"Chapter0", "0,Disable,納屋の鍵,,,,,SetFlagTrue(SelectableNaya)\n"
                                   "1,Disable,どこへ,,,,,SelectForChapter9_2(母屋:出る:納屋:10:20:30:31)\n"
                                   "10,Disable,母屋,,,,,Goto(1)\n"
                                   "20,Disable,出た,,,,,GotoTitle\n"
                                   "30,Disable,一度目の納屋,,,,,Goto(1)\n"
                                   "31,Disable,二度目の納屋,,,,,Goto(1)\n"}},
                     {{"Chapter0", 3, "NayaCount reaches 2 here, past the 2 targets the third choice gives"}}},
        PlantedFault{"ExitOfAFiveWayChoiceNeverTaken",
                     {{"Chapter0", "0,Disable,どこを調べる,,,,,Select5-2(a:b:c:d:e:10:10:10:10:10:20)\n"
                                   "10,Disable,行き止まり,,,,,GotoTitle\n"
                                   "20,Disable,出口,,,,,GotoEndRoll\n"}},
                     {{"Chapter0", 4, "no playthrough reaches line ID 20, an ending among them: the final jump of "
                                      "Select5-2 at line ID 0 leads there once two of its choices are taken (mask "
                                      "\"NovelData/Chapter0:0\"), and no playthrough gets that far"}}},
        PlantedFault{"ChapterThatDoesNotReadAndOneThatRunsOut",
                     {{"Chapter0", "0,Disable,はじまり,,,,,ChapterGoto(NovelData/Chapter1)\n"},
                      {"Chapter1", "0,Disable,続き,,,,,\n1,Disable,おわり,,,,,\n"},
                      {"Chapter2", "0,Disable,ok,,,,,\n1,short\n"}},
                     {{"Chapter1", 3, "the chapter runs out of lines here without a jump"},
                      {"Chapter0", 2, "no playthrough reaches an ending"},
                      {"Chapter2", 3, "the row has 2 cells but the header names 8 columns"}}}),
    [](const ::testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.Name); });

TEST(Lint, ACleanStoryWithLoopsAndAdsHasNoFindings)
{
    // The first button leads back to ID 0, which makes a loop, but the second one leaves it for ID
    // 10 and the next chapter's ending, so the loop is no finding. The two chapters hold 3 + 1 = 4
    // lines, and two visits to each give the 8 states expected below.
    FixtureStory story({{"Chapter0", "0,Disable,はじまり,,,,,\n"
                                     "1,Disable,どうする,,,,,Select2(もう一度:先へ:0:10)\n"
                                     "10,Disable,先へ,,,,,ChapterGotoWithAd(NovelData/Chapter1)\n"},
                        {"Chapter1", "0,Disable,終わり,,,,,GotoEndRoll\n"}});
    LintReport report = Lint(story.Path());
    EXPECT_TRUE(report.Findings.empty()) << Listing(report);
    // With advertising on and off: each line at least twice.
    EXPECT_GE(report.States, 8u);
    EXPECT_NE(report.Summary().find("no findings"), std::string::npos);
}

TEST(Lint, TheStoryCheckFindsTemplatesWithoutTheirSpritesAndAChapterListThatDisagrees)
{
    FixtureStory story({{"Chapter0", "0,Disable,a,,Backgrounds/Night,,,ItemDisplay(Items/Lamp);Goto(1)\n"
                                     "1,Disable,b,,,BGM/Missing,Click,GotoTitle\n"},
                        {"Chapter1", "0,Disable,c,,,,,GotoTitle\n"}});
    // Both templates exist and can be parsed, but the sprites they name are not written. The
    // findings must therefore come from looking inside the template, not from a missing template
    // file.
    story.Add("Backgrounds/Night.json", R"({"name": "Night", "image": {"sprite": "Backgrounds/Night"}})");
    story.Add("Items/Lamp.json", R"({"name": "Lamp", "children": [{"name": "Picture", "image": {"sprite": "Items/Lamp"}}]})");
    // The list is wrong in both directions: it names Chapter9, which has no file, and leaves out
    // Chapter1, which has one.
    story.Add("Data/ChapterList.json", R"({"chapters": [{"chapterPath": "NovelData/Chapter0", "caption": "序"},
                                                         {"chapterPath": "NovelData/Chapter9", "caption": "九"}]})");
    LintReport report = Lint(story.Path());
    EXPECT_TRUE(Has(report, "Chapter0", 2, "BackgroundImagePath \"Backgrounds/Night\": its sprite \"Backgrounds/Night\" names no sprite"))
        << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter0", 2, "ItemDisplay picture \"Items/Lamp\": its sprite \"Items/Lamp\" names no sprite"))
        << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter0", 3, "BGMPath \"BGM/Missing\" names no audio resource")) << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter0", 3, "SEPath \"Click\" is not an SE/ key")) << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter1", 1, "the chapter is not in Data/ChapterList.json")) << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter1", 2, "no playthrough reaches this chapter")) << Listing(report);
    // Has only matches chapter files under NovelData, so the finding on the JSON list is looked
    // for by hand.
    bool listsMissing = false;
    for (const Finding& finding : report.Findings) {
        listsMissing = listsMissing || (finding.File.ends_with("Data/ChapterList.json") &&
                                        finding.Message.find("\"NovelData/Chapter9\", which is no chapter") != std::string::npos);
    }
    EXPECT_TRUE(listsMissing) << Listing(report);
}

TEST(Lint, AStoryTooLargeToExploreEndsWithOneFindingInsteadOfRunningOn)
{
    std::string rows;
    // These lines have no jump, so play runs through them one after another. With the ending line
    // there are 2001 lines, far more than the 500 states allowed below.
    for (int id = 0; id < 2000; ++id) {
        rows += std::to_string(id) + ",Disable,霧,,,,,\n";
    }
    rows += "2000,Disable,おわり,,,,,GotoTitle\n";
    FixtureStory story({{"Chapter0", rows}});
    LintReport report = Lint(story.Path(), ExploreOptions{500});
    // An assertion that ends the test on failure is needed here, because the next check reads
    // Findings[0], which does not exist in an empty report.
    ASSERT_EQ(report.Findings.size(), 1u) << Listing(report);
    EXPECT_NE(report.Findings[0].Message.find("too large to explore: stopped after 501 states"), std::string::npos)
        << Listing(report);
    EXPECT_LE(report.States, 501u);
}

TEST(Lint, TheMapMarksWhatNoPlaythroughReaches)
{
    // No line sets Brave, so GotoByFlag goes on to ID 20 and the line with ID 10 stays unreached.
    // The button text of Select1 carries its own quotes, to test their escaping in the map.
    FixtureStory fixture({{"Chapter0", "0,Disable,分かれ道,,,,,GotoByFlag(Brave:10:20)\n"
                                       "10,Disable,勇気,,,,,GotoEndRoll\n"
                                       "20,Disable,臆病,,,,,Select1(\"帰る\":30)\n"
                                       "30,Disable,帰った,,,,,GotoTitle\n"}});
    Story story = Story::Load(fixture.Path());
    // Nodes are named by chapter position and line position, not by line ID: c0_1 is the line with
    // ID 10, and c0_2 the one with ID 20.
    std::string dot = StoryMapDot(story, Explore(story));
    // The flag's branch never taken, and the line it leads to, drawn dashed red.
    EXPECT_NE(dot.find("c0_0 -> c0_1 [label=\"Brave = 1\", style=dashed"), std::string::npos) << dot;
    EXPECT_NE(dot.find("c0_1 [label=\"ID 10\", fillcolor=\"#ffffff\", style=\"rounded,filled,dashed\""),
              std::string::npos)
        << dot;
    // The button, with its text (quotes escaped) on the edge.
    EXPECT_NE(dot.find("c0_2 -> c0_3 [label=\"\\\"帰る\\\"\""), std::string::npos) << dot;
}

// A story whose chapters lean on what an earlier playthrough left in the
// store: chapter 1 reads a flag it only sets after the read, chapter 2 a flag
// chapter 1 clears. A new game never sees either line; chapter select does.
FixtureStory ReplayFixture()
{
    return FixtureStory({{"Chapter0", "0,Disable,はじまり,,,,,SetFlagFalse(Used);SetFlagTrue(Lamp);ChapterGoto(NovelData/Chapter1)\n"},
                         {"Chapter1", "0,Disable,夜,,,,,GotoByFlag(Used:10:20)\n"
                                      "10,Disable,使ったはずの灯,,,,,GotoTitle\n"
                                      "20,Disable,灯を使う,,,,,SetFlagTrue(Used);SetFlagFalse(Lamp);ChapterGoto(NovelData/Chapter2)\n"},
                         {"Chapter2", "0,Disable,朝,,,,,GotoByFlag(Lamp:10:20)\n"
                                      "10,Disable,消えたはずの灯,,,,,\n"
                                      "11,Disable,まだ灯っている,,,,,GotoEndRoll\n"
                                      "20,Disable,灯のない朝,,,,,GotoEndRoll\n"}});
}

TEST(LintReplays, LinesOnlyAChapterSelectReplayReachesAndTheFlagReadThatLeadsThere)
{
    FixtureStory story = ReplayFixture();
    LintReport plain = Lint(story.Path());
    // From a new game only: the two lines are merely unreached.
    EXPECT_EQ(plain.Findings.size(), 2u) << Listing(plain);
    EXPECT_TRUE(Has(plain, "Chapter1", 3, "no playthrough reaches line ID 10")) << Listing(plain);

    LintReport report = Lint(story.Path(), ExploreOptions{.Replays = true});
    EXPECT_TRUE(Has(report, "Chapter1", 3, "only a replay reaches line ID 10: no new game gets there, but replaying "
                                           "NovelData/Chapter1 from chapter select with a store holding Used = 1"))
        << Listing(report);
    EXPECT_TRUE(Has(report, "Chapter2", 3, "only a replay reaches line ID 10 and the 1 line after it (to ID 11)"))
        << Listing(report);
    // Chapter 2 reads a flag it never writes, and a replay gives it a new value.
    EXPECT_TRUE(Has(report, "Chapter2", 2, "flag \"Lamp\" is read here by GotoByFlag and NovelData/Chapter2 "
                                           "neither sets nor resets it: on a replay it can be 1, which no new game "
                                           "has here (replaying NovelData/Chapter2 from chapter select with a store "
                                           "holding Lamp = 1"))
        << Listing(report);
    // Chapter 1 writes the flag it reads: the line is the finding, not the read.
    EXPECT_FALSE(Has(report, "Chapter1", 2, "neither sets nor resets")) << Listing(report);
    EXPECT_EQ(report.Findings.size(), 5u) << Listing(report);
}

TEST(LintReplays, AChapterThatResetsWhatItsOwnEventsSetReplaysCleanly)
{
    // The chapter forgets at its start that its lamp was used: every replay
    // reads like a first read.
    FixtureStory story({{"Chapter0", "0,Disable,はじまり,,,,,ChapterGoto(NovelData/Chapter1)\n"},
                        {"Chapter1", "0,Disable,夜,,,,,SetFlagFalse(Used)\n"
                                     "1,Disable,灯を使うか,,,,,Select2(使う:やめる:10:20)\n"
                                     "10,Disable,灯を使った,,,,,SetFlagTrue(Used);ChapterGoto(NovelData/Chapter2)\n"
                                     "20,Disable,使わなかった,,,,,ChapterGoto(NovelData/Chapter2)\n"},
                        {"Chapter2", "0,Disable,朝,,,,,GotoByFlag(Used:10:20)\n"
                                     "10,Disable,灯の朝,,,,,GotoEndRoll\n"
                                     "20,Disable,暗い朝,,,,,GotoEndRoll\n"}});
    LintReport report = Lint(story.Path(), ExploreOptions{.Replays = true});
    EXPECT_TRUE(report.Findings.empty()) << Listing(report);
    // Each chapter was started again from the stores the new games left.
    EXPECT_GT(report.States, Lint(story.Path()).States);
}

TEST(LintReplays, BookkeepingThatPutsBackWhatTheChapterTookIsNoFindingButAShownLineIs)
{
    // The chapter gives something away at its end; at its start a replay
    // takes the gift back. Silent, that is the chapter's reset; with text a
    // reader would read a line no first read has.
    for (bool shown : {false, true}) {
        std::string text = shown ? "返してもらった" : "Disable";
        FixtureStory story({{"Chapter0", "0,Disable,はじまり,,,,,SetFlagFalse(Given);ChapterGoto(NovelData/Chapter1)\n"},
                            {"Chapter1", "0,Disable,朝,,,,,GotoByFlag(Given:50:1)\n"
                                         "50,Disable," + text + ",,,,,SetFlagFalse(Given);Goto(1)\n"
                                         "1,Disable,渡す,,,,,SetFlagTrue(Given);GotoEndRoll\n"}});
        LintReport plain = Lint(story.Path());
        EXPECT_TRUE(Has(plain, "Chapter1", 3, "no playthrough reaches line ID 50")) << Listing(plain);
        LintReport report = Lint(story.Path(), ExploreOptions{.Replays = true});
        if (shown) {
            EXPECT_TRUE(Has(report, "Chapter1", 3, "only a replay reaches line ID 50")) << Listing(report);
            EXPECT_TRUE(Has(report, "Chapter1", 3, "no playthrough reaches line ID 50")) << Listing(report);
        } else {
            EXPECT_TRUE(report.Findings.empty()) << Listing(report);
        }
    }
}

TEST(LintReplays, StoresThatDifferOnlyInWhatNothingReadsAgainStartOneReplay)
{
    // Chapter1 keeps a diary flag nobody reads; Chapter2 resets the lamp it
    // reads at its start. Neither can steer a replay of Chapter2, so the
    // stores the new games leave start it once.
    auto story = [](bool diary) {
        std::string keep = diary ? "SetFlagTrue(Diary)" : "";
        std::string drop = diary ? "SetFlagFalse(Diary)" : "";
        return FixtureStory({{"Chapter0", "0,Disable,はじまり,,,,,ChapterGoto(NovelData/Chapter1)\n"},
                             {"Chapter1", "0,Disable,日記,,,,,Select2(書く:書かない:10:20)\n"
                                          "10,Disable,書いた,,,,," + keep + (diary ? ";" : "") +
                                              "SetFlagTrue(Lamp);ChapterGoto(NovelData/Chapter2)\n"
                                          "20,Disable,書かない,,,,," + drop + (diary ? ";" : "") +
                                              "SetFlagTrue(Lamp);ChapterGoto(NovelData/Chapter2)\n"},
                             {"Chapter2", "0,Disable,朝,,,,,SetFlagFalse(Lamp)\n"
                                          "1,Disable,灯,,,,,GotoByFlag(Lamp:10:20)\n"
                                          "10,Disable,灯がある,,,,,GotoEndRoll\n"
                                          "20,Disable,灯がない,,,,,GotoEndRoll\n"}});
    };
    FixtureStory plain = story(false), diary = story(true);
    LintReport without = Lint(plain.Path(), ExploreOptions{.Replays = true});
    LintReport with = Lint(diary.Path(), ExploreOptions{.Replays = true});
    // The diary doubles the stores at Chapter2's start and at the end, not the replays.
    EXPECT_EQ(with.ReplayStarts, without.ReplayStarts) << with.Summary() << " / " << without.Summary();
    // Chapter2 never sees the lamp lit (it resets it): a finding from new games and replays alike.
    EXPECT_TRUE(Has(with, "Chapter2", 4, "no playthrough reaches line ID 10")) << Listing(with);
}

// The shipped story: every finding must be one docs/STORY.md lists as
// deliberate (in its "Deliberate lint findings" block, without line numbers).
TEST(Lint, TheShippedStoryIsCleanOrItsFindingsAreListedInTheStoryNotes)
{
    const std::filesystem::path resources = OBORO_RESOURCE_DIR;
    std::string notes = engine::ReadWholeFile(resources.parent_path() / "docs/STORY.md");
    // With every chapter replayed from chapter select: the findings of the new
    // games are among them, all but the silent lines only replays run (the
    // chapters' own start-up bookkeeping, listed as deliberate for the plain
    // lint). One exploration: in the sanitizer build it is the slowest test.
    LintReport report = Lint(resources, ExploreOptions{.Replays = true});
    std::string unlisted;
    for (const Finding& finding : report.Findings) {
        std::string file = finding.File.substr(finding.File.find("NovelData/"));
        std::string entry = file + ": " + finding.Message;
        if (notes.find(entry) == std::string::npos) {
            unlisted += "\n  " + entry;
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "findings of lint --replays not listed in docs/STORY.md:" << unlisted;
    EXPECT_GT(report.States, 100u);
}

}  // namespace
}  // namespace oboro::script_tool

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "novel/model/ReadingSnapshot.h"

namespace oboro {
namespace {

ReadingSnapshot Full()
{
    ReadingSnapshot s;
    s.ChapterPath = "NovelData/Chapter5-2";
    s.LineID = 42;
    s.Values = {{"Chapter9_2", "3"}, {"NovelData/Chapter5-2:12", "5"}, {"SelectableNaya", std::nullopt}};
    s.Items = {"刀", "KiriyaZyou"};
    s.Stage = {"Backgrounds/River", "Characters/Kiriya", 0.25f, 50.0f, {"Items/Katana", "Items/Letter"},
               "BGM/Tumugumono", 0.5};
    s.Backlog = {{"霧谷", "「行こう」"}, {"", "→ 川へ"}, {"", "\"quoted\" \\ and\nnew line"}};
    s.Speaker = "霧谷";
    s.Text = "まだ夜は明けない。";
    s.ShownBackground = "Backgrounds/Station";
    s.ShownPortrait = "";
    return s;
}

TEST(ReadingSnapshot, RoundTripsThroughJsonForEveryKindOfState)
{
    std::vector<ReadingSnapshot> cases;
    ReadingSnapshot empty;
    empty.ChapterPath = "NovelData/Chapter0";
    cases.push_back(empty);
    cases.push_back(Full());
    ReadingSnapshot silent = Full();
    silent.Stage = {};  // nothing on the stage
    silent.Values.clear();
    cases.push_back(silent);
    ReadingSnapshot negative = Full();
    negative.LineID = -1;
    negative.Stage.MusicFade = 0;
    negative.Values = {{"Flag", ""}};  // present and empty is not absent
    cases.push_back(negative);
    ReadingSnapshot longBacklog = Full();
    for (int i = 0; i < 20; ++i) {
        longBacklog.Backlog.push_back({"名" + std::to_string(i), std::string(300, 'x')});
    }
    cases.push_back(longBacklog);

    for (const ReadingSnapshot& snapshot : cases) {
        std::string json = ToJson(snapshot);
        ReadingSnapshot read = SnapshotFromJson(json);
        EXPECT_EQ(read, snapshot) << json;
        EXPECT_EQ(ToJson(read), json);
        ReadingSnapshot copy = read;
        EXPECT_EQ(copy, snapshot);
    }
    ReadingSnapshot other = Full();
    other.Values[2].Value = "";
    EXPECT_NE(other, Full());
    other = Full();
    other.Stage.PortraitAlpha = 1;
    EXPECT_NE(other, Full());
}

TEST(ReadingSnapshot, RefusesWhatItDidNotWriteWithTheReason)
{
    std::string good = ToJson(Full());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string Text;
        std::string Reason;
    };
    const std::vector<Case> cases{
        {"", "not valid JSON"},
        {good.substr(0, good.size() / 2), "not valid JSON"},
        {"[1,2]", "not an object"},
        {replaced("\"version\":1", "\"version\":2"), "newer than this game"},
        {replaced("\"version\":1", "\"version\":0"), "not one this game wrote"},
        {replaced("\"version\":1,", ""), "no \"version\""},
        {replaced("\"line\":42", "\"line\":\"42\""), "line must be"},
        {replaced("\"chapter\":\"NovelData/Chapter5-2\"", "\"chapter\":\"\""), "names no chapter"},
        {replaced("\"musicFade\":0.5", "\"musicFade\":1e999"), "not valid JSON"},
        {replaced("[\"SelectableNaya\"]", "[\"SelectableNaya\",1]"), "values must hold"},
        {replaced("\"items\":[", "\"items\":[3,"), "items[0]"},
        {replaced("\"stage\":{", "\"stage\":{\"x\":0},\"old\":{"), "has no \"background\""},
    };
    for (const Case& c : cases) {
        try {
            SnapshotFromJson(c.Text);
            ADD_FAILURE() << "read: " << c.Text;
        } catch (const SnapshotError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
        }
    }
}

TEST(ReadingSnapshot, StoryStateKeysAreTheFlagsMasksAndCounters)
{
    std::vector<Conversation> lines(3);
    lines[0].ID = 4;
    lines[0].Methods = ParseMethods("SetFlagTrue(A);GotoByFlag(B:1:2)");
    lines[1].ID = 7;
    lines[1].Methods = ParseMethods("Select5-2(a:b:c:d:e:1:2:3:4:5:6)");
    lines[2].ID = 9;
    lines[2].Methods = ParseMethods("ChapterGotoByFlag(C:X:Y);SetFlagFalse(D);Shake(1)");
    std::set<std::string> keys = FixedStoryStateKeys();
    AddStoryStateKeys("NovelData/Chapter1", lines, keys);
    for (const char* key : {"A", "B", "C", "D", "NovelData/Chapter1:7", "NayaCount", "Chapter9_2", "Chapter9-1_1",
                            "SelectableNaya", "Chapter4-1Select2B"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    EXPECT_EQ(keys.size(), 10u);
}

}  // namespace
}  // namespace oboro


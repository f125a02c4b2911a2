#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "csv_reader/CsvReader.h"
#include "novel/model/Backlog.h"
#include "novel/model/Chapter.h"
#include "novel/model/FixedQueue.h"
#include "novel/model/TextDisplayInfo.h"

namespace oboro {
namespace {

using Strings = std::vector<std::string>;

// Checks the name and the full argument list of each call, malformed ones included, since the
// parser accepts any text and does not throw on bad syntax.
TEST(ConversationMethod, ParsesNamesAndArgumentsByTheScriptRules)
{
    struct Case {
        std::string Text;
        std::string Name;
        Strings Args;
    };
    // Names and arguments are trimmed differently. A name loses double quotes and ASCII spaces but
    // keeps ideographic ones; an argument loses both kinds of space but keeps its quotes.
    // "X(a)(b)" gives "a)(b" because the span reaches to the last ')' and only its outer
    // parentheses are stripped.
    const std::vector<Case> cases{
        {"Goto(12)", "Goto", {"12"}},
        {"GotoByFlag(FlagA : 3 : 7)", "GotoByFlag", {"FlagA", "3", "7"}},
        {"GotoTitle", "GotoTitle", {""}},
        {"GotoTitle()", "GotoTitle", {""}},
        {"\"Goto(12)\"", "Goto", {"12"}},
        {"\"\"Shake\"\"", "Shake", {""}},
        {"  Shake  ", "Shake", {""}},
        {" \" Shake \" ", "Shake", {""}},
        {"   ", "", {""}},
        {"ChapterStart(序章:霧の駅)", "ChapterStart", {"序章", "霧の駅"}},
        {"Select2(　はい　:  いいえ　 :3:4)", "Select2", {"はい", "いいえ", "3", "4"}},
        {"　Shake　", "　Shake　", {""}},
        {"X(a::b)", "X", {"a", "", "b"}},
        {"X(:)", "X", {"", ""}},
        {"X((a))", "X", {"a"}},
        {"X(a)(b)", "X", {"a)(b"}},
        {"X(a) tail", "X", {"a"}},
        {"X(a", "X", {""}},
        {"X)a(", "X)a", {""}},
        {"X( \"q\" )", "X", {"\"q\""}},
        {"SEDelay(0.6)", "SEDelay", {"0.6"}},
    };
    for (const Case& c : cases) {
        ConversationMethod method(c.Text);
        EXPECT_EQ(method.Name, c.Name) << c.Text;
        EXPECT_EQ(method.Args, c.Args) << c.Text;
    }
}

// A piece is dropped for having length zero, not for being blank.
TEST(ConversationMethod, MethodCellsDropOnlyEmptyPieces)
{
    struct Case {
        std::string Cell;
        Strings Names;
    };
    // ";;Goto(1);" splits into "", "", "Goto(1)" and "", and one call is left. In "Shake; ;Shake"
    // the middle piece is a single space, so it stays as a call with an empty name.
    const std::vector<Case> cases{
        {"", {}},
        {";", {}},
        {";;Goto(1);", {"Goto"}},
        {"Shake;FadeInBGM(2)", {"Shake", "FadeInBGM"}},
        {"Shake; ;Shake", {"Shake", "", "Shake"}},
    };
    for (const Case& c : cases) {
        Strings names;
        for (const ConversationMethod& method : ParseMethods(c.Cell)) {
            names.push_back(method.Name);
        }
        EXPECT_EQ(names, c.Names) << c.Cell;
    }
}

TEST(ScriptInteger, AcceptsDecimalWithSignAndWhiteSpaceOnly)
{
    // "\t5\r" passes because control white space is stripped as well as spaces, so a carriage
    // return left at a line's end does no harm. The last value is the largest 32-bit int.
    const std::vector<std::pair<std::string, int>> good{
        {"0", 0}, {"12", 12}, {"-3", -3}, {"+7", 7}, {" 42 ", 42}, {"\t5\r", 5}, {"2147483647", 2147483647}};
    for (const auto& [text, value] : good) {
        EXPECT_EQ(ParseScriptInteger(text, "ID"), value) << text;
    }
    // These fail in different ways: "" and "+" have no digits left, "x1" fails at its first
    // character, and "1x", "0x10" and "1 2" stop partway. The full-width "１" is a multi-byte
    // character, not an ASCII digit.
    for (std::string text : {"", " ", "1.5", "x1", "1x", "+-1", "--1", "+", "１", "0x10", "1 2"}) {
        try {
            ParseScriptInteger(text, "the ID");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            // The message quotes the text as it was passed in, before trimming, so " " appears
            // with its space.
            EXPECT_EQ(std::string(error.what()), "the ID \"" + text + "\" is not an integer");
        }
    }
    // One above the largest int: well-formed digits, so the error is about range and not about
    // syntax.
    EXPECT_THROW(ParseScriptInteger("2147483648", "ID"), std::out_of_range);
}

constexpr std::string_view Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";

// Reads text as if it came from the path "NovelData/Test". A reading error leaves as an exception,
// so this helper suits only input that should succeed.
Chapter ReadChapter(std::string_view text)
{
    Chapter chapter("NovelData/Test", 0);
    CsvReader::ReadText("NovelData/Test", text, chapter);
    return chapter;
}

TEST(Chapter, TakesEveryColumnAsWritten)
{
    // The ID is written with spaces around it and still parses, while the text column must keep
    // its spaces and quotes exactly. The second method is quoted to show that only the method
    // parser removes quotes.
    Chapter chapter = ReadChapter(std::string(Header) +
                                  " 3 ,澪, \"ただいま\" ,Characters/Mio_Normal,Backgrounds/Station,BGM/Omoide,SE/Wind,"
                                  "CharacterFadeIn(2);\"Shake\"\n"
                                  "# comment\n"
                                  "-1,Disable,Disable,Disable,,Disable,,;\n");
    ASSERT_EQ(chapter.Values().size(), 2u);
    const Conversation& line = chapter.Values()[0];
    EXPECT_EQ(line.ID, 3);
    EXPECT_EQ(line.CharacterName, "澪");
    EXPECT_EQ(line.Text, " \"ただいま\" ");
    EXPECT_EQ(line.ImagePath, "Characters/Mio_Normal");
    EXPECT_EQ(line.BackgroundPath, "Backgrounds/Station");
    EXPECT_EQ(line.BGMPath, "BGM/Omoide");
    EXPECT_EQ(line.SEPath, "SE/Wind");
    // ASSERT stops the test here if the count is wrong, since the indexing below would otherwise
    // run past the end.
    ASSERT_EQ(line.Methods.size(), 2u);
    EXPECT_EQ(line.Methods[0].Name, "CharacterFadeIn");
    EXPECT_EQ(line.Methods[0].Args, Strings{"2"});
    EXPECT_EQ(line.Methods[1].Name, "Shake");
    // The comment row between the two lines adds no entry, so the row with ID -1 comes second.
    EXPECT_EQ(chapter.Values()[1].ID, -1);
    // Its method cell is a lone ";", which splits into two empty pieces and therefore no calls.
    EXPECT_TRUE(chapter.Values()[1].Methods.empty());
    EXPECT_EQ(chapter.Path, "NovelData/Test");
    EXPECT_EQ(chapter.StartID, 0);
}

TEST(Chapter, ColumnsMayComeInAnyOrderAmongOthers)
{
    // Columns are found by header name, so the reversed order makes no difference. "Note" is a
    // column the model does not use, and "extra" is a field beyond the header's last column; both
    // are ignored.
    Chapter chapter = ReadChapter("Note,MethodNames,SEPath,BGMPath,BackgroundImagePath,ImagePath,Text,CharacterName,ID\n"
                                  "x,Goto(1),s,b,g,i,t,c,7,extra\n");
    ASSERT_EQ(chapter.Values().size(), 1u);
    const Conversation& line = chapter.Values()[0];
    EXPECT_EQ(line.ID, 7);
    EXPECT_EQ(line.Text, "t");
    EXPECT_EQ(line.BackgroundPath, "g");
    EXPECT_EQ(line.Methods[0].Name, "Goto");
}

TEST(Chapter, BadRowsFailNamingTheLineAndKeepEarlierLines)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Message;
    };
    const std::vector<Case> cases{
        {"ID not a number", std::string(Header) + "0,a,b,,,,,\nx1,a,b,,,,,\n",
         "NovelData/Test:3: the ID \"x1\" is not an integer"},
        {"ID empty", std::string(Header) + "0,a,b,,,,,\n,a,b,,,,,\n", "NovelData/Test:3: the ID \"\" is not an integer"},
        {"a space then # is a row", std::string(Header) + "0,a,b,,,,,\n #1,a,b,,,,,\n",
         "NovelData/Test:3: the ID \" #1\" is not an integer"},
        {"a column missing", "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,MethodNames\n0,a,b,,,,\n",
         "NovelData/Test:2: the header has no column \"SEPath\""},
        // A call whose bracket is never closed would read as one empty
        // argument: "ChapterGoto(" would go to a chapter named "".
        {"an unclosed bracket", std::string(Header) + "0,a,b,,,,,Shake\n1,a,b,,,,,Shake;ChapterGoto(\n",
         "NovelData/Test:3: the method call \"ChapterGoto(\" has no closing bracket"},
        {"a bracket closed before it opens", std::string(Header) + "0,a,b,,,,,\n1,a,b,,,,,Goto)12(;Shake\n",
         "NovelData/Test:3: the method call \"Goto)12(\" has no closing bracket"},
    };
    for (const Case& c : cases) {
        Chapter chapter("NovelData/Test", 0);
        try {
            CsvReader::ReadText("NovelData/Test", c.Text, chapter);
            ADD_FAILURE() << c.Name;
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.Message) << c.Name;
        }
        EXPECT_EQ(chapter.Values().size(), std::count(c.Text.begin(), c.Text.end(), '\n') - 2u) << c.Name;
    }
}

// ---------------------------------------------------------------------------
// FixedQueue, Backlog, TextDisplayInfo

std::vector<int> Items(const FixedQueue<int>& queue) { return {queue.begin(), queue.end()}; }

// Follows one queue through filling, overflow, removal and reuse, so the ring's head moves past
// the end of its storage more than once.
TEST(FixedQueue, DropsTheOldestPastItsCapacity)
{
    FixedQueue<int> queue(3);
    EXPECT_EQ(queue.Capacity(), 3);
    EXPECT_TRUE(Items(queue).empty());
    // Five items into three slots: 4 overwrites 1 and 5 overwrites 2, leaving the oldest item, 3,
    // in the last slot.
    for (int i = 1; i <= 5; ++i) {
        queue.Enqueue(i);
    }
    EXPECT_EQ(Items(queue), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.Peek(), 3);
    EXPECT_EQ(queue.Dequeue(), 3);
    EXPECT_EQ(Items(queue), (std::vector<int>{4, 5}));
    // After the Dequeue there is one free slot. 6 fills it, and 7 finds the queue full again and
    // pushes out 4.
    queue.Enqueue(6);
    queue.Enqueue(7);
    EXPECT_EQ(Items(queue), (std::vector<int>{5, 6, 7}));
    while (queue.Count() > 0) {
        queue.Dequeue();
    }
    EXPECT_THROW(queue.Dequeue(), std::out_of_range);
    EXPECT_THROW(queue.Peek(), std::out_of_range);
    // An emptied queue must work from wherever its head stopped, which here is not slot 0.
    queue.Enqueue(8);
    EXPECT_EQ(Items(queue), std::vector<int>{8});

    // With capacity zero, Enqueue returns before it computes a slot, which would mean a remainder
    // by zero. Items are discarded without an error, while a negative capacity is refused at
    // construction.
    FixedQueue<int> none(0);
    none.Enqueue(1);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_THROW(FixedQueue<int>(-1), std::invalid_argument);
}

TEST(Backlog, KeepsTheLastTwentyOldestFirst)
{
    Backlog backlog;
    EXPECT_EQ(backlog.Capacity(), 20);
    EXPECT_EQ(backlog.Enumerate().begin(), backlog.Enumerate().end());
    for (int i = 1; i <= 25; ++i) {
        backlog.Add({"澪", "line " + std::to_string(i)});
    }
    EXPECT_EQ(backlog.Count(), 20);
    std::vector<std::string> texts;
    for (const Backlog::BacklogItem& item : backlog.Enumerate()) {
        texts.push_back(item.Text);
    }
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts.front(), "line 6");
    EXPECT_EQ(texts.back(), "line 25");
}

// Each case sets a starting state, performs one action, and checks both the final flags and the
// exact sequence of notifications.
TEST(TextDisplayInfo, SkipAndAutoAreNeverBothOnAndNotifyInOrder)
{
    enum class Action { SetSkip, SetAuto, SetSkipTwice, SkipFalse };
    struct Case {
        const char* Name;
        bool Skip;
        bool Auto;
        Action Do;
        Strings Notifications;
        bool SkipAfter;
        bool AutoAfter;
    };
    // The order differs by direction: turning skip on reports "skip on" and then "auto off", while
    // turning auto on reports "skip off" first. SetSkip and SetAuto toggle, so calling SetSkip
    // twice ends where it began.
    const std::vector<Case> cases{
        {"skip on", false, false, Action::SetSkip, {"skip on"}, true, false},
        {"skip off", true, false, Action::SetSkip, {"skip off"}, false, false},
        {"skip on ends auto after", false, true, Action::SetSkip, {"skip on", "auto off"}, true, false},
        {"skip twice", false, false, Action::SetSkipTwice, {"skip on", "skip off"}, false, false},
        {"auto on", false, false, Action::SetAuto, {"auto on"}, false, true},
        {"auto on ends skip first", true, false, Action::SetAuto, {"skip off", "auto on"}, false, true},
        {"auto off", false, true, Action::SetAuto, {"auto off"}, false, false},
        {"skip set to what it is", false, false, Action::SkipFalse, {}, false, false},
    };
    for (const Case& c : cases) {
        TextDisplayInfo info;
        // The starting state is set before anything subscribes, so these changes are not recorded.
        info.IsSkip.SetValue(c.Skip);
        info.IsAuto.SetValue(c.Auto);
        Strings seen;
        // Keeps out whatever arrives while the subscriptions are being made, such as a current
        // value sent on subscribing; only what the action causes is recorded.
        bool started = false;
        // Both subscriptions write to the same list, which is what makes the order between the two
        // flags visible. The Disposable objects are held until the end of the case to keep the
        // subscriptions alive.
        engine::Disposable skip = info.IsSkip.Subscribe([&](const bool& on) {
            if (started) seen.push_back(on ? "skip on" : "skip off");
        });
        engine::Disposable automatic = info.IsAuto.Subscribe([&](const bool& on) {
            if (started) seen.push_back(on ? "auto on" : "auto off");
        });
        started = true;
        switch (c.Do) {
        case Action::SetSkip: info.SetSkip(); break;
        case Action::SetAuto: info.SetAuto(); break;
        case Action::SetSkipTwice: info.SetSkip(); info.SetSkip(); break;
        // Sets the value it already has, which must notify nobody.
        case Action::SkipFalse: info.IsSkip.SetValue(false); break;
        }
        EXPECT_EQ(seen, c.Notifications) << c.Name;
        EXPECT_EQ(info.IsSkip.Value(), c.SkipAfter) << c.Name;
        EXPECT_EQ(info.IsAuto.Value(), c.AutoAfter) << c.Name;
    }
}

}  // namespace
}  // namespace oboro

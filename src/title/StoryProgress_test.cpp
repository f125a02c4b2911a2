#include "title/StoryProgress.h"

#include <gtest/gtest.h>

#include "novel/model/ReadLines.h"

namespace oboro {
namespace {

TEST(StoryProgress, OutlinesFindBranchesExitsAndPicturesAndMarkThemAgainstTheLinesRead)
{
    auto line = [](int id, std::string background, std::string methods) {
        Conversation conversation;
        conversation.ID = id;
        conversation.BackgroundPath = std::move(background);
        conversation.Methods = ParseMethods(methods);
        return conversation;
    };
    std::vector<Conversation> lines = {
        line(0, "Backgrounds/Mansion", "ChapterStart(第八章:夜明け前)"),
        line(20, "", "SelectForChapter9_2(澪のもとへ急ぐ:母屋を調べる:納屋へ行く:100:200:300:310)"),
        line(30, "", "Select5-2(a:b:c:d:e:100:200:300:400:500:600)"),
        line(40, "", "Select1(それでも、行く:400)"),
        line(100, "Backgrounds/Black", "ChapterGotoByFlag(HasOborobi:NovelData/Chapter9-2:NovelData/Chapter9-1)"),
        line(310, "Stills/EndingOborobi", "GotoEndRoll"),
    };
    ChapterOutline outline = OutlineOf("NovelData/Chapter8", lines);
    // The barn's two visits are one branch; 100 and 200 offered twice count once;
    // Select5-2's exit and Select1 are no branches.
    EXPECT_EQ(outline.Branches,
              (std::vector<std::vector<int>>{{100}, {200}, {300, 310}, {400}, {500}}));
    EXPECT_EQ(outline.ExitLines, (std::vector<int>{100, 310}));
    ASSERT_EQ(outline.Pictures.size(), 3u);

    struct Case {
        std::vector<int> Read;
        ChapterMark Mark;
        const char* Text;
    };
    for (const Case& c : {Case{{}, {false, 0, 5}, "分岐 0/5"}, Case{{0, 20, 310}, {true, 1, 5}, "読了　分岐 1/5"},
                          Case{{0, 20, 200, 300, 310, 500, 100}, {true, 4, 5}, "読了　分岐 4/5"}}) {
        ReadLines read;
        for (int id : c.Read) {
            read.Mark("NovelData/Chapter8", id);
        }
        EXPECT_EQ(MarkOf(outline, read), c.Mark);
        EXPECT_EQ(MarkText(MarkOf(outline, read)), c.Text);
    }
    EXPECT_EQ(MarkText({true, 0, 0}), "読了");
    EXPECT_EQ(MarkText({false, 0, 0}), "");

    // The gallery lists the pictures once, black aside, stills last; the
    // lines read bring in what a store from before the collection reached.
    std::vector<EndingEntry> endings = {{"朧灯綺譚", "NovelData/Chapter8", 310, "Stills/EndingOborobi"},
                                        {"霧隠れ", "NovelData/Chapter9-1", 311, "Stills/EndingKirigakure"}};
    EXPECT_EQ(GalleryPictures({outline}, endings),
              (std::vector<std::string>{"Backgrounds/Mansion", "Stills/EndingOborobi", "Stills/EndingKirigakure"}));
    ReadLines read;
    read.Mark("NovelData/Chapter8", 310);
    Collection collected = WithReadLines(Collection(), {outline}, endings, read);
    EXPECT_EQ(collected.Endings(), (std::vector<std::string>{"朧灯綺譚"}));
    EXPECT_EQ(collected.Pictures(), (std::vector<std::string>{"Stills/EndingOborobi"}));
}

}  // namespace
}  // namespace oboro

#include "novel/presenter/ChoiceRules.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

using engine::Task;

// Answers each choice with the next queued pick, or waits for Pick() when
// none is queued.
class FakeChoiceViews : public IChoiceViews {
public:
    // Requests in the order shown, gathered over the visits of a test until it clears them. A
    // visit that shows nothing adds none, which the size checks rely on.
    std::vector<ChoiceRequest> Shown;
    std::deque<int> Picks;
    engine::Subject<int> Pressed;

    // Records the request before answering, so a choice whose pick is refused or whose wait is
    // cancelled is in Shown too.
    Task<int> Show(const ChoiceRequest& request, engine::CancellationToken token) override
    {
        Shown.push_back(request);
        if (!Picks.empty()) {
            int pick = Picks.front();
            Picks.pop_front();
            co_return pick;
        }
        co_return co_await engine::NextValue(Pressed, token);
    }
};

Conversation Line(int id, std::string_view methods)
{
    Conversation line;
    line.ID = id;
    line.Text = "どうする？";
    line.Methods = ParseMethods(methods);
    return line;
}

class ChoiceRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncryptedPreferences::UseStore(&store);
        JsonClient::UseDataFolder(folder.Path() / "data");
    }
    // Takes the store away before the fixture's members are destroyed, since UseStore was given
    // the address of one of them.
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }

    // Runs the choices of a line whose picks are all queued.
    std::optional<int> Choose(const Conversation& line, std::vector<int> picks = {})
    {
        views.Picks.assign(picks.begin(), picks.end());
        Task<std::optional<int>> run = ChoiceRules::Run(line, chapter, modes, views, {});
        // Too few queued picks leave the run waiting, and this reports it. A test that passes no
        // picks thereby also checks that no choice was shown.
        EXPECT_TRUE(run.IsCompleted());
        return run.Result();
    }

    std::string chapter = "NovelData/Chapter5-2";
    // Must stay above store, whose initialiser reads its path; members are built in the order they
    // are declared.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::FrameLoop loop;
    TextDisplayInfo modes;
    FakeChoiceViews views;
    engine::LogCapture log;
};

TEST_F(ChoiceRulesTest, PlainChoicesMapPicksToTargetsAndTheLastChoiceOfALineWins)
{
    struct Case {
        const char* Methods;
        std::vector<int> Picks;
        int Target;
        std::vector<ChoiceLayout> Layouts;
    };
    // In Select2(a:b:100:200) pick 1 leads to argument 2 + 1, which is 200. In the last case 1
    // answers Select2 and 0 answers Select1, so 200 is found first and then replaced by 400.
    std::vector<Case> cases = {
        {"Select1(行く:400)", {0}, 400, {ChoiceLayout::One}},
        {"Select2(a:b:100:200)", {0}, 100, {ChoiceLayout::Two}},
        {"Select2(a:b:100:200)", {1}, 200, {ChoiceLayout::Two}},
        {"Select3(a:b:c:100:200:300)", {2}, 300, {ChoiceLayout::Three}},
        // Select1 comes after Select2 whatever the script order.
        {"Select1(x:400);Select2(a:b:100:200)", {1, 0}, 400, {ChoiceLayout::Two, ChoiceLayout::One}},
    };
    for (const Case& c : cases) {
        views.Shown.clear();
        // A toggle, so it switches skip on only because the case before left it off, which the
        // expectations at the end of the loop check.
        modes.SetSkip();  // skip on: every shown choice switches it off
        std::optional<int> target = Choose(Line(10, c.Methods), c.Picks);
        EXPECT_EQ(target, c.Target) << c.Methods;
        ASSERT_EQ(views.Shown.size(), c.Layouts.size()) << c.Methods;
        for (std::size_t i = 0; i < c.Layouts.size(); ++i) {
            EXPECT_EQ(views.Shown[i].Layout, c.Layouts[i]) << c.Methods;
        }
        EXPECT_FALSE(modes.IsSkip.Value()) << c.Methods;
        EXPECT_FALSE(modes.IsAuto.Value()) << c.Methods;
    }
    EXPECT_EQ(views.Shown.back().Texts, (std::vector<std::string>{"x"}));
    EXPECT_EQ(Choose(Line(10, "ChapterGoto(NovelData/Chapter1)")), std::nullopt);
}

TEST_F(ChoiceRulesTest, Chapter5LocksFollowTheItemsAndTheFlag)
{
    const Conversation line = Line(50, "SelectChapter5(a:b:c:d:100:200:300:400)");
    EXPECT_EQ(Choose(line, {1}), 200);
    // With no item held and the flag unset only the second button is open, which is why the pick
    // is 1.
    EXPECT_EQ(views.Shown[0].TextHatena, (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "True,False,True,True"));

    ItemManager::SetItem("FurubitaZyuuen");
    ItemManager::SetItem("KiriyaZyou");
    EXPECT_EQ(Choose(line, {0}), 100);
    EXPECT_EQ(views.Shown[1].TextHatena, (std::vector<bool>{false, false, true, true}));  // flag unset

    // The item KiriyaZyou did not open the fourth button by itself; with the flag at 1 it does.
    EncryptedPreferences::SetInt("Chapter4-1Select2B", 1);
    ItemManager::SetItem("Katana");
    EXPECT_EQ(Choose(line, {3}), 400);
    EXPECT_EQ(views.Shown[2].TextHatena, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "False,False,False,False"));
}

TEST_F(ChoiceRulesTest, FiveWayLineHidesTakenChoicesUntilTwoAreTaken)
{
    const Conversation line = Line(12, "Select5-2(書斎:蔵:仏間:台所:庭の祠:100:200:300:400:500:600)");
    const std::string key = "NovelData/Chapter5-2:12";
    EXPECT_EQ(Choose(line, {3}), 400);
    EXPECT_EQ(EncryptedPreferences::GetInt(key), 8);
    EXPECT_EQ(Choose(line, {0}), 100);
    EXPECT_EQ(views.Shown[1].DisableButton, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(EncryptedPreferences::GetInt(key), 9);

    modes.SetSkip();
    EXPECT_EQ(Choose(line), 600);  // nothing shown, the key cleared
    EXPECT_EQ(views.Shown.size(), 2u);
    EXPECT_FALSE(EncryptedPreferences::HasKey(key));
    EXPECT_FALSE(modes.IsSkip.Value()) << "the visit that takes the way out turns skip off like every other";

    EXPECT_EQ(Choose(line, {4}), 500);
    EXPECT_EQ(views.Shown[2].DisableButton, std::vector<bool>(5, false));

    // More than two taken (all five at worst) is done too, never a choice
    // without a button to press.
    for (int mask : {7, 31}) {
        EncryptedPreferences::SetInt(key, mask);
        EXPECT_EQ(Choose(line), 600) << mask;
        EXPECT_FALSE(EncryptedPreferences::HasKey(key)) << mask;
    }
    EXPECT_EQ(views.Shown.size(), 3u);
}

TEST_F(ChoiceRulesTest, VisitCountedChoicesJumpToTheirFinalTargetOnTheThirdVisit)
{
    struct Case {
        const char* Methods;
        const char* Counter;
        ChoiceLayout Layout;
        int FirstTarget;
        int FinalTarget;
    };
    // The two methods differ in layout and button count. In both the targets rise by 100 per
    // button, so pick 1 leads to FirstTarget + 100.
    for (Case c : {Case{"SelectForChapter9-1_1(a:b:c:100:200:300:400)", "Chapter9-1_1", ChoiceLayout::Three, 100, 400},
                   Case{"SelectForChapter9-2(a:b:c:d:100:200:300:400:500)", "Chapter9_2",
                        ChoiceLayout::FourTranslucent, 100, 500}}) {
        views.Shown.clear();
        const Conversation line = Line(30, c.Methods);
        EXPECT_EQ(Choose(line, {0}), c.FirstTarget) << c.Methods;
        EXPECT_EQ(Choose(line, {1}), c.FirstTarget + 100) << c.Methods;
        EXPECT_EQ(EncryptedPreferences::GetInt(c.Counter), 2) << c.Methods;
        modes.SetSkip();
        EXPECT_EQ(Choose(line), c.FinalTarget) << c.Methods;
        EXPECT_TRUE(modes.IsSkip.Value()) << c.Methods;  // nothing shown, skip stays on
        // The default of -1 tells a stored 0 from a missing key.
        EXPECT_EQ(EncryptedPreferences::GetInt(c.Counter, -1), 0) << c.Methods;
        EXPECT_EQ(Choose(line, {0}), c.FirstTarget) << c.Methods;  // shown again
        ASSERT_EQ(views.Shown.size(), 3u) << c.Methods;
        EXPECT_EQ(views.Shown[0].Layout, c.Layout) << c.Methods;
        EXPECT_FALSE(modes.IsSkip.Value()) << c.Methods;
    }
}

TEST_F(ChoiceRulesTest, NayaChoiceLocksItsThirdButtonAndClampsItsVisitTarget)
{
    const Conversation line = Line(40, "SelectForChapter9_2(a:b:納屋へ行く:100:200:300:310:320)");
    // A pick of the second button counts as a visit too, which takes NayaCount from unset to 1.
    EXPECT_EQ(Choose(line, {1}), 200);
    EXPECT_EQ(views.Shown[0].TextHatena, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(EncryptedPreferences::GetInt("NayaCount"), 1);

    EncryptedPreferences::SetInt("SelectableNaya", 1);
    EncryptedPreferences::SetInt("NayaCount", 2);
    EXPECT_EQ(Choose(line, {2}), 320);  // the target at 7
    EXPECT_EQ(views.Shown[1].TextHatena, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(EncryptedPreferences::GetInt("NayaCount"), 3);
    // Visits past the last target stay on the last one.
    EXPECT_EQ(Choose(line, {2}), 320);
    EncryptedPreferences::SetInt("NayaCount", 40);
    EXPECT_EQ(Choose(line, {2}), 320);
    // Only the target is clamped; the counter itself goes on.
    EXPECT_EQ(EncryptedPreferences::GetInt("NayaCount"), 41);
}

TEST_F(ChoiceRulesTest, AScriptErrorSkipsThatChoiceOnlyAndNamesTheLine)
{
    struct Case {
        const char* Methods;
        const char* Fragment;
    };
    for (Case c : {Case{"Select2(a:b:100)", "Select2 argument 3 is missing"},
                   Case{"Select2(a::100:200)", "Select2 argument 1 is missing"},
                   Case{"Select3(a:b:c:100:x:300)", "\"x\" is not an integer"},
                   Case{"Select5-2(a:b:c:d:e:1:2:3:4:5)", "Select5-2 argument 10 is missing"},
                   Case{"SelectForChapter9_2(a:b:c:100:200)", "SelectForChapter9_2 argument 5 is missing"}}) {
        log.Clear();
        views.Shown.clear();
        // Select1 runs last, so its target 700 shows that the line went on after the error. The
        // one queued pick is meant for it: a broken choice that was shown would use that pick up.
        std::string methods = std::string(c.Methods) + ";Select1(次へ:700)";
        EXPECT_EQ(Choose(Line(77, methods), {0}), 700) << c.Methods;
        ASSERT_EQ(views.Shown.size(), 1u) << c.Methods;  // only the one-button choice
        std::string name = std::string(c.Methods).substr(0, std::string(c.Methods).find('('));
        std::string expected = "Script error: NovelData/Chapter5-2 line 77, " + name + ": ";
        bool found = false;
        for (const auto& line : log.Lines()) {
            if (line.Level == engine::LogLevel::Warning && line.Text.starts_with(expected) &&
                line.Text.find(c.Fragment) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.Methods;
    }
    // Arguments are checked before a mask or counter is written, so the failed methods left no key
    // behind.
    EXPECT_FALSE(EncryptedPreferences::HasKey("NovelData/Chapter5-2:77"));
    EXPECT_FALSE(EncryptedPreferences::HasKey("NayaCount"));
}

TEST_F(ChoiceRulesTest, ACancelledChoiceStoresNothingAndAPickOfALockedButtonIsRefused)
{
    engine::CancellationSource run;
    const Conversation line = Line(12, "Select5-2(a:b:c:d:e:1:2:3:4:5:6)");
    Task<std::optional<int>> waiting = ChoiceRules::Run(line, chapter, modes, views, run.Token());
    EXPECT_FALSE(waiting.IsCompleted());
    run.Cancel();
    EXPECT_TRUE(waiting.IsCanceled());
    // The mask is written after the pick comes back, and here none came.
    EXPECT_FALSE(EncryptedPreferences::HasKey("NovelData/Chapter5-2:12"));

    // A view that reports a locked button leads nowhere.
    EXPECT_EQ(Choose(Line(50, "SelectChapter5(a:b:c:d:1:2:3:4)"), {0}), std::nullopt);
    // The Two layout has buttons 0 and 1, so 2 is refused by the range test, not by a lock.
    EXPECT_EQ(Choose(Line(50, "Select2(a:b:1:2)"), {2}), std::nullopt);
}

}  // namespace
}  // namespace oboro

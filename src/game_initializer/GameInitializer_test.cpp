#include "game_initializer/GameInitializer.h"

#include <gtest/gtest.h>

#include "ads/MobileAdsManager.h"
#include "engine/core/FrameDriver.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "game_initializer/SimpleFadeSceneManager.h"
#include "novel/NovelArgument.h"
#include "structure/SceneManager.h"
#include "title/TitleArgument.h"
#include "utils/EncryptedPreferences.h"

namespace oboro {
namespace {

// Stand-ins for the real screens, registered only in these tests.
struct TestTitle : SceneManager<TitleArgument> {
    // Static because the scene builder creates the component: a test can count openings before it
    // has an instance to ask, and the count outlives the scene.
    static inline int Opened = 0;
    static inline std::uint64_t ReturnedOnFrame = 0;
    engine::Subject<> Start;
    engine::Task<> Procedure(TitleArgument, engine::CancellationSource) override
    {
        ++Opened;
        // The count rises before this wait with no suspension between them, so a test that has
        // seen Opened reach 1 can fire Start without the value being missed.
        co_await engine::NextValue(Start);
        ReturnedOnFrame = engine::FrameLoop::Current().Time().FrameCount;
    }
};

struct TestNovel : SceneManager<NovelArgument> {
    static inline std::vector<NovelArgument> Opened;
    static inline std::uint64_t OpenedOnFrame = 0;
    static inline bool FadeLoadedThen = false;
    engine::Subject<> Finish;
    engine::Task<> Procedure(NovelArgument argument, engine::CancellationSource) override
    {
        Opened.push_back(argument);
        OpenedOnFrame = engine::FrameLoop::Current().Time().FrameCount;
        // Sampled at the moment of opening, since the fade scene unloads itself about a second
        // later and a check after the run would come too late.
        FadeLoadedThen = Object().GetWorld().GetSceneByName("SimpleFade") != nullptr;
        co_await engine::NextValue(Finish);
    }
};

// A singleton that survives single-mode loads, used to show that a restart keeps the same
// instance.
class Persisting : public SingletonComponent<Persisting> {
protected:
    bool PersistsAcrossScenes() const override { return true; }
};

class StartupTest : public ::testing::Test {
protected:
    // The static records carry over from one test to the next, so they are cleared here. The frame
    // numbers are not: the screens overwrite them before they are read.
    void SetUp() override
    {
        TestTitle::Opened = 0;
        TestNovel::Opened.clear();
        EncryptedPreferences::UseStore(&store);
    }
    // Detaches the store while it still exists; the static pointer would otherwise outlive the
    // fixture's member.
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }
    // Only requests the first scene, so callers must step the driver before anything opens. The
    // two screens are registered before that request because the routine loads them by name.
    void Start(InitializerSetting setting)
    {
        RegisterStartupScenes(world, setting);
        world.RegisterScene("Title", [](engine::Scene& s) { s.CreateObject("Title").AddComponent<TestTitle>(); });
        world.RegisterScene("Novel", [](engine::Scene& s) { s.CreateObject("Novel").AddComponent<TestNovel>(); });
        world.LoadSceneAsync("GameInitializer", engine::LoadMode::Single);
    }
    // Gives -1 while no fade scene is loaded, which no real alpha can be, so callers can tell
    // "absent" from "transparent".
    float FadeAlpha()
    {
        auto* fade = world.FindObjectOfType<SimpleFadeSceneManager>();
        return fade != nullptr ? fade->image->GetColor().A : -1;
    }
    // Declaration order matters: the store needs the folder, and the driver and world need the
    // loop. Destruction runs in reverse, so each goes before what it refers to.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
};

TEST_F(StartupTest, TitleThenFadeThenTheRememberedChapter)
{
    Start(InitializerSetting::Create(GameInitializerType::Main, {}, {}));
    driver.RunUntil([] { return TestTitle::Opened == 1; });
    world.FindObjectOfType<TestTitle>()->Start.OnNext();
    std::uint64_t tapped = TestTitle::ReturnedOnFrame;
    // Fade scene loads over a frame, then its fade starts.
    driver.RunUntil([&] { return FadeAlpha() >= 0; });
    std::uint64_t fadeStart = loop.Time().FrameCount;
    struct Moment {
        int Frame;
        float Alpha;
    };
    std::vector<Moment> seen;
    // The condition doubles as a recorder: it notes the alpha at each check and ends the run once
    // the fade scene is gone.
    driver.RunUntil([&] {
        seen.push_back({static_cast<int>(loop.Time().FrameCount - fadeStart), FadeAlpha()});
        return FadeAlpha() < 0;
    });
    // Gives -2 for a frame that was not recorded, so a gap fails the comparisons for 0 and 1 and
    // is distinct from the -1 of an absent scene.
    auto alphaAt = [&](int frame) {
        for (const Moment& m : seen) if (m.Frame == frame) return m.Alpha;
        return -2.0f;
    };
    EXPECT_FLOAT_EQ(alphaAt(60), 1);   // black after 1 s
    EXPECT_FLOAT_EQ(alphaAt(66), 1);   // held for 0.1 s
    EXPECT_LT(alphaAt(70), 1);         // clearing
    EXPECT_FLOAT_EQ(alphaAt(126), 0);  // clear at 2.1 s
    // The novel screen opened about a second after the title returned, while
    // the fade was still on screen, on the first chapter.
    ASSERT_EQ(TestNovel::Opened.size(), 1u);
    EXPECT_EQ(TestNovel::Opened[0].ChapterPath, "NovelData/Chapter0");
    EXPECT_EQ(TestNovel::Opened[0].ID, 0);
    // The routine waits 1 second after starting the fade, which is 60 frames here; loading the
    // novel scene accounts for the rest.
    EXPECT_NEAR(static_cast<double>(TestNovel::OpenedOnFrame - tapped), 62, 2);
    EXPECT_TRUE(TestNovel::FadeLoadedThen);
    EXPECT_EQ(world.GetSceneByName("Title"), nullptr);
}

TEST_F(StartupTest, RoutinesPickTheirChapter)
{
    struct Case {
        const char* Name;
        InitializerSetting Setting;
        const char* Remembered;
        std::string ExpectedPath;
        int ExpectedId;
    };
    MainSetting skip;
    skip.SkipTitle = true;
    std::vector<Case> cases = {
        {"skip title, remembered", InitializerSetting::Create(GameInitializerType::Main, skip, {}),
         "NovelData/Chapter4-1", "NovelData/Chapter4-1", 0},
        {"development start", InitializerSetting::Create(GameInitializerType::NovelMock, {}, {"NovelData/Chapter7", 12}),
         "NovelData/Chapter2", "NovelData/Chapter7", 12},
    };
    for (Case& c : cases) {
        // All cases share one fixture, so the records are cleared again by hand; otherwise the
        // second case would find the first one's opening and stop at once.
        SetUp();
        EncryptedPreferences::SetString("Chapter", c.Remembered);
        Start(c.Setting);
        driver.RunUntil([] { return !TestNovel::Opened.empty(); });
        EXPECT_EQ(TestTitle::Opened, 0) << c.Name;
        EXPECT_EQ(TestNovel::Opened[0].ChapterPath, c.ExpectedPath) << c.Name;
        EXPECT_EQ(TestNovel::Opened[0].ID, c.ExpectedId) << c.Name;
        // The development start neither reads nor writes the remembered chapter.
        EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), c.Remembered) << c.Name;
    }
}

TEST_F(StartupTest, AnUnknownRoutineIsLoggedAsTwoErrorLines)
{
    // The cast is valid because the enum has a fixed underlying type. No case of the switch
    // matches 7, so Create throws with an empty message, which becomes the first error line; the
    // second carries the exception's type name.
    Start(InitializerSetting::Create(static_cast<GameInitializerType>(7), {}, {}));
    driver.Step(3);
    std::vector<std::string> errors;
    for (const auto& line : log.Lines()) if (line.Level == engine::LogLevel::Error) errors.push_back(line.Text);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "");
    EXPECT_NE(errors[1].find("invalid_argument"), std::string::npos);
}

TEST_F(StartupTest, RestartKeepsPersistingSingletonsAndRunsTheStartUpAgain)
{
    world.RegisterScene("Ads", [](engine::Scene& s) { s.CreateObject("Ads").AddComponent<Persisting>(); });
    Start(InitializerSetting::Create(GameInitializerType::NovelMock, {}, {"NovelData/Chapter1", 0}));
    world.LoadSceneAsync("Ads", engine::LoadMode::Additive);
    driver.RunUntil([] { return TestNovel::Opened.size() == 1; });
    Persisting* ads = &Persisting::I(world);
    world.LoadSceneAsync("GameRebooter", engine::LoadMode::Single);
    driver.RunUntil([] { return TestNovel::Opened.size() == 2; });
    EXPECT_EQ(&Persisting::I(world), ads);
    // The advertising manager of the first start is the one that stays.
    std::vector<MobileAdsManager*> managers;
    for (const auto& root : world.PersistentScene().RootObjects()) root->GetComponentsInChildren(managers);
    EXPECT_EQ(managers.size(), 1u);
    EXPECT_EQ(world.LoadedScenes().size(), 2u);  // GameInitializer and Novel
    // The old start-up routine ended quietly with its scene.
    for (const auto& line : log.Lines()) EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
}

TEST(InitializerSetting, ReadsTheAssetAndNamesABadField)
{
    auto setting = InitializerSetting::FromJson(
        R"({"type": 1, "mainSetting": {"SkipTitle": true}, "novelMockSetting": {"chapterPath": "NovelData/Chapter3", "id": 5}})");
    EXPECT_EQ(setting.Type(), GameInitializerType::NovelMock);
    EXPECT_FALSE(setting.MainSetting().SkipTitle);  // never stored
    EXPECT_EQ(setting.NovelMockSetting().chapterPath, "NovelData/Chapter3");
    EXPECT_EQ(setting.NovelMockSetting().id, 5);
    try {
        InitializerSetting::FromJson(R"({"novelMockSetting": {"id": "five"}})");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("novelMockSetting.id"), std::string::npos);
    }
    // Numbers out of an int's range are a clear error, not an overflowing conversion.
    for (const char* json : {R"({"type": 1e300})", R"({"type": -1e300})", R"({"novelMockSetting": {"id": 4294967296}})",
                             R"({"novelMockSetting": {"id": 1.5}})"}) {
        // An unchecked conversion could turn 4294967296, which is 2 to the 32nd, into 0 and 1.5
        // into 1, both plausible line numbers that would hide the mistake.
        try {
            InitializerSetting::FromJson(json);
            ADD_FAILURE() << json;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("must be an integer"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace oboro

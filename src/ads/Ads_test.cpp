#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ads/AdDeleteDialogSceneManager.h"
#include "structure/GameContext.h"
#include "ads/InterstitialView.h"
#include "ads/MobileAdsManager.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "BuildSettings.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

using SaveData = MobileAdsManager::AdSaveData;

class AdsTest : public ::testing::Test {
protected:
    // Each advertisement loads, but not before half a second has passed on the network's clock, so
    // a test can act while a load is still open.
    static engine::AdNetworkSettings Fills()
    {
        engine::AdNetworkSettings settings = engine::AdNetworkSettings::AlwaysFill();
        settings.LoadDelaySeconds = 0.5;
        return settings;
    }

    void SetUp() override
    {
        JsonClient::UseDataFolder(folder.Path() / "data");
        context.Ads = {&network, &audio, [this](double volume) {
                           volumes.push_back(volume);
                           volumeThreads.push_back(std::this_thread::get_id());
                       }};
        world.SetContext(&context);
        network.ShowOn(&world);
    }

    void SaveCount(int count) { JsonClient::Save(MobileAdsManager::AdKey, SaveData(count), true); }
    int SavedCount() { return MobileAdsManager::LoadSaveData().count; }
    void Settle(double seconds = 0.5)
    {
        network.Scheduler().Advance(seconds);
        driver.Step();
    }
    // The start-up scene with the manager, its advertisements loaded.
    MobileAdsManager& StartManager(bool displayAd = true)
    {
        world.RegisterScene("GameInitializer",
                            [displayAd](engine::Scene& scene) { AddMobileAdsManager(scene, displayAd); });
        world.LoadSceneAsync("GameInitializer", engine::LoadMode::Single);
        driver.Step(2);
        Settle();
        return MobileAdsManager::I(world);
    }
    engine::FullScreenAdView& ShowingView()
    {
        engine::FullScreenAdView* view = network.ShowingView();
        if (view == nullptr) {
            throw std::runtime_error("no advertisement on screen");
        }
        return *view;
    }

    engine::TemporaryFolder folder;
    engine::LogCapture log;
    engine::AudioManager audio{[](std::string_view key) -> std::filesystem::path {
                                   throw engine::AudioError(std::string(key));
                               },
                               engine::AudioOutput::Silent};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    // Outlives the world, so every advertisement the manager made goes first.
    engine::AdNetwork network{loop, Fills(), engine::AdClock::Manual};
    // What the program would hand the world: the network and the audio.
    GameContext context;
    engine::World world{loop};
    std::vector<double> volumes;
    std::vector<std::thread::id> volumeThreads;
};

// ---------------------------------------------------------------------------
// The manager

TEST_F(AdsTest, RewardWatchedToTheEndYieldsTrueThoughTheCloseEmitsFalseTwoFramesLater)
{
    struct Case {
        const char* Name;
        double ReportDelay;
    };
    MobileAdsManager& manager = StartManager();
    // In the second case the reward is held back by half a second on the network's clock, which
    // this test moves on only after the close.
    for (Case c : {Case{"reward reported when the countdown ends", 0},
                   Case{"reward reported after the close", 0.5}}) {
        engine::AdNetworkSettings settings = Fills();
        settings.RewardReportDelaySeconds = c.ReportDelay;
        network.SetSettings(settings);
        engine::Task<bool> show = manager.ShowRewardAd();
        // 4.9 seconds are too few for a reward, as the next test shows, and 5.1 are enough.
        driver.Advance(5.1);
        ShowingView().CloseButton().NotifyClick();
        driver.Step();  // the close is handled: the false is two frames away
        network.Scheduler().Advance(c.ReportDelay);
        driver.Step();
        // The true result must be there at once, without waiting for the false that follows the
        // close.
        ASSERT_TRUE(show.IsCompleted()) << c.Name;
        EXPECT_TRUE(show.Result()) << c.Name;
        driver.Step(3);
        Settle();  // the next rewarded advertisement loads
    }
}

TEST_F(AdsTest, RewardNotEarnedYieldsFalse)
{
    struct Case {
        const char* Name;
        engine::AdNetworkSettings Settings;
        double CloseAfter;  // < 0: nothing to close
        int FramesToResult;
    };
    engine::AdNetworkSettings noFill = Fills();
    noFill.Rewarded.Fill = engine::AdFill::Never;
    engine::AdNetworkSettings failToShow = Fills();
    failToShow.Rewarded.FailToShow = true;
    for (const Case& c : {Case{"closed at once", Fills(), 0.1, 2}, Case{"closed a moment early", Fills(), 4.9, 2},
                          Case{"no fill", noFill, -1, 0}, Case{"failed to show", failToShow, -1, 1}}) {
        network.SetSettings(c.Settings);
        {
            engine::World scratch{loop};  // each case starts the game afresh
        }
        MobileAdsManager::TryI(world);
        world.RegisterScene("Case", [](engine::Scene& scene) { AddMobileAdsManager(scene, false); });
        world.LoadSceneAsync("Case", engine::LoadMode::Single);
        driver.Step(2);
        Settle();
        MobileAdsManager& manager = MobileAdsManager::I(world);
        engine::Task<bool> show = manager.ShowRewardAd();
        if (c.CloseAfter >= 0) {
            driver.Advance(c.CloseAfter);
            ShowingView().CloseButton().NotifyClick();
            driver.Step();  // the close is handled
        }
        for (int frame = 0; frame < c.FramesToResult; ++frame) {
            EXPECT_FALSE(show.IsCompleted()) << c.Name << ", frame " << frame;
            driver.Step();
        }
        ASSERT_TRUE(show.IsCompleted()) << c.Name;
        EXPECT_FALSE(show.Result()) << c.Name;
        world.Destroy(manager.Object());
        driver.Step();
    }
}

// Both kinds go through the same round: silence from the first frame, through the end of the
// countdown, until the close is handled.
TEST_F(AdsTest, MusicIsSilentWhileAnAdvertisementIsOpen)
{
    MobileAdsManager& manager = StartManager();
    EXPECT_DOUBLE_EQ(audio.BaseVolume(engine::AudioGroup::Music), 1);
    for (bool rewarded : {false, true}) {
        SCOPED_TRACE(rewarded ? "rewarded" : "interstitial");
        engine::Task<> interstitial;
        engine::Task<bool> reward;
        if (rewarded) {
            reward = manager.ShowRewardAd();
        } else {
            interstitial = manager.ShowInterstitial();
        }
        driver.Step();
        EXPECT_DOUBLE_EQ(audio.BaseVolume(engine::AudioGroup::Music), 0);
        // Long enough for either kind's countdown; its end alone must not bring the music back.
        driver.Advance(5.5);
        EXPECT_DOUBLE_EQ(audio.BaseVolume(engine::AudioGroup::Music), 0);
        ShowingView().CloseButton().NotifyClick();
        driver.Step(3);
        EXPECT_DOUBLE_EQ(audio.BaseVolume(engine::AudioGroup::Music), 1);
        EXPECT_TRUE(rewarded ? reward.IsCompleted() : interstitial.IsCompleted());
        Settle();
    }
}

// Plays one interstitial and two rewarded advertisements and records the thread of each volume
// change and of each resumed waiter.
TEST_F(AdsTest, NoHandlerEffectRunsOffTheFrameLoopThread)
{
    std::thread::id frameLoop = std::this_thread::get_id();
    std::vector<std::thread::id> continuations;
    std::vector<bool> rewards;
    engine::AdNetworkSettings settings = Fills();
    settings.RewardReportDelaySeconds = 0.3;  // the reward arrives after the close
    network.SetSettings(settings);
    MobileAdsManager& manager = StartManager();

    auto interstitial = engine::Async([&]() -> engine::Task<> {
        co_await manager.ShowInterstitial();
        continuations.push_back(std::this_thread::get_id());
    });
    driver.Advance(3.1);
    ShowingView().CloseButton().NotifyClick();
    driver.Step();
    Settle();
    // 5.1 seconds earn the reward and 1.0 does not, which gives the expected true, false.
    for (double watched : {5.1, 1.0}) {
        auto rewarded = engine::Async([&]() -> engine::Task<> {
            rewards.push_back(co_await manager.ShowRewardAd());
            continuations.push_back(std::this_thread::get_id());
        });
        driver.Advance(watched);
        ShowingView().CloseButton().NotifyClick();
        // The close is handled in the first frame. The second moves the clock to 0.4 s, past the
        // 0.3 s delay, so the reward lands before the false that follows the close by two frames.
        for (int frame = 0; frame < 4; ++frame) {
            network.Scheduler().Advance(0.2);
            driver.Step();
        }
        Settle();
        EXPECT_TRUE(rewarded.IsCompleted());
    }
    EXPECT_TRUE(interstitial.IsCompleted());
    EXPECT_EQ(rewards, (std::vector<bool>{true, false}));
    EXPECT_EQ(continuations.size(), 3u);
    // Two 1s come before the first advertisement, then each of the three adds a 0 on opening and a
    // 1 on closing.
    EXPECT_EQ(volumes, (std::vector<double>{1, 1, 0, 1, 0, 1, 0, 1}));
    for (std::thread::id thread : continuations) EXPECT_EQ(thread, frameLoop);
    for (std::thread::id thread : volumeThreads) EXPECT_EQ(thread, frameLoop);
    // Reloads made off the frame-loop thread would have been refused.
    EXPECT_EQ(network.RefusedCallCount(), 0);
    // One load at the start plus one after each showing: 1 + 1 for interstitials and 1 + 2 for
    // rewarded ones.
    EXPECT_EQ(network.LoadRequestCount(engine::AdFormat::Interstitial), 2);
    EXPECT_EQ(network.LoadRequestCount(engine::AdFormat::Rewarded), 3);
}

// 4 and 5 lie on the two sides of the limit, 9 shows that more than enough counts too, and no
// record at all counts as nothing watched.
TEST_F(AdsTest, AdRemovalIsReadFromStorageOnEveryQuestion)
{
    struct Case {
        std::optional<int> Saved;
        bool Deleted;
    };
    for (Case c : {Case{std::nullopt, false}, Case{4, false}, Case{5, true}, Case{9, true}}) {
        std::filesystem::remove_all(folder.Path() / "data");
        if (c.Saved) SaveCount(*c.Saved);
        EXPECT_EQ(MobileAdsManager::IsDeletedAdQuery()(), c.Deleted) << "no manager, saved " << c.Saved.value_or(-1);
    }
    SaveCount(4);
    MobileAdsManager& manager = StartManager();
    EXPECT_FALSE(manager.IsDeletedAd());
    EXPECT_NE(manager.Banner(), nullptr);
    // The record changes behind the running manager's back; the next answer must already follow
    // it.
    SaveCount(5);
    EXPECT_TRUE(manager.IsDeletedAd());
    EXPECT_TRUE(MobileAdsManager::IsDeletedAdQuery()());
}

TEST_F(AdsTest, BannerAtStartOnlyWhenAdvertisingIsOn)
{
    struct Case {
        bool DisplayAd;
        int Saved;
        bool Banner;
    };
    for (Case c : {Case{true, 0, true}, Case{true, 4, true}, Case{true, 5, false}, Case{false, 0, false}}) {
        SaveCount(c.Saved);
        world.RegisterScene("Case", [c](engine::Scene& scene) { AddMobileAdsManager(scene, c.DisplayAd); });
        world.LoadSceneAsync("Case", engine::LoadMode::Single);
        driver.Step(2);
        Settle();
        MobileAdsManager& manager = MobileAdsManager::I(world);
        EXPECT_EQ(manager.Banner() != nullptr, c.Banner) << c.DisplayAd << " " << c.Saved;
        EXPECT_EQ(world.FindObjectOfType<engine::BannerAdView>() != nullptr, c.Banner) << c.DisplayAd << " " << c.Saved;
        world.Destroy(manager.Object());
        driver.Step();
    }
}

// A second call has to find nothing left to remove, since the dialog calls DeleteBanner at each
// opening with a full count.
TEST_F(AdsTest, DeleteBannerTwiceLogsOnce)
{
    MobileAdsManager& manager = StartManager();
    manager.DeleteBanner();
    manager.DeleteBanner();
    int lines = 0;
    for (const engine::LogLine& line : log.Lines()) lines += line.Text == "Delete Banner" ? 1 : 0;
    EXPECT_EQ(lines, 1);
    driver.Step();
    EXPECT_EQ(world.FindObjectOfType<engine::BannerAdView>(), nullptr);
}

TEST_F(AdsTest, InterstitialBeforeItLoadedCompletesAtOnceAndLoadsNothingNew)
{
    world.RegisterScene("GameInitializer", [](engine::Scene& scene) { AddMobileAdsManager(scene); });
    world.LoadSceneAsync("GameInitializer", engine::LoadMode::Single);
    driver.Step(2);
    MobileAdsManager& manager = MobileAdsManager::I(world);
    engine::Task<> show = manager.ShowInterstitial();
    EXPECT_TRUE(show.IsCompleted());
    EXPECT_EQ(network.LoadRequestCount(engine::AdFormat::Interstitial), 1);
    EXPECT_EQ(network.ShowingView(), nullptr);
}

TEST_F(AdsTest, ASecondManagerRemovesItselfAndTheFirstKeepsItsAdvertisements)
{
    MobileAdsManager& first = StartManager();
    world.RegisterScene("Again", [](engine::Scene& scene) { AddMobileAdsManager(scene); });
    world.LoadSceneAsync("Again", engine::LoadMode::Single);
    driver.Step(2);
    Settle();
    EXPECT_EQ(&MobileAdsManager::I(world), &first);
    EXPECT_EQ(network.LoadRequestCount(engine::AdFormat::Interstitial), 1);
    engine::Task<> show = first.ShowInterstitial();
    EXPECT_NE(network.ShowingView(), nullptr);
}

// ---------------------------------------------------------------------------
// The interstitial curtain

class InterstitialViewTest : public AdsTest {
protected:
    // Loads additively, so the start-up scene stays. The canvas is switched on in the builder to
    // prove that the view hides it by itself at start.
    InterstitialView& BuildNovel()
    {
        world.RegisterScene("Novel", [](engine::Scene& scene) {
            InterstitialView& view = InterstitialView::Build(scene.CreateObject("Novel"));
            view.interstitialCanvas->SetActive(true);  // as if saved visible
        });
        world.LoadSceneAsync("Novel", engine::LoadMode::Additive);
        driver.Step(2);
        return *world.FindObjectOfType<InterstitialView>();
    }
};

// At 60 frames a second the curtain is due at frame 60, the caption at 180 and the advertisement
// at 300. The steps add up to that: 59 + 1, then 120, then 12 + 12 + 36 + 59 + 1.
TEST_F(InterstitialViewTest, CurtainCaptionAndAdvertisementFollowOneTwoTwoSeconds)
{
    StartManager();
    InterstitialView& view = BuildNovel();
    EXPECT_FALSE(view.interstitialCanvas->ActiveSelf());
    engine::Task<> play = view.Play();
    driver.Step(59);
    EXPECT_FALSE(view.interstitialCanvas->ActiveSelf());
    driver.Step();
    EXPECT_TRUE(view.interstitialCanvas->ActiveSelf());
    EXPECT_FALSE(view.adText->ActiveSelf());
    driver.Step(120);
    EXPECT_TRUE(view.adText->ActiveSelf());
    EXPECT_FLOAT_EQ(view.adText->GetTransform().LocalRotation.Z, 10);
    // Each swing takes 12 frames, and five swings from 10 (to 0, 10, 0, 10, 0) end upright after
    // 60.
    driver.Step(12);  // 0.2 s: upright, then back again
    EXPECT_NEAR(view.adText->GetTransform().LocalRotation.Z, 0, 1e-3);
    driver.Step(12);
    EXPECT_NEAR(view.adText->GetTransform().LocalRotation.Z, 10, 1e-3);
    driver.Step(36);
    EXPECT_NEAR(view.adText->GetTransform().LocalRotation.Z, 0, 1e-3);  // settled after 1 s
    driver.Step(59);
    EXPECT_EQ(network.ShowingView(), nullptr);
    driver.Step();
    ASSERT_NE(network.ShowingView(), nullptr);  // 5 s after the start
    driver.Advance(10);
    EXPECT_TRUE(view.interstitialCanvas->ActiveSelf());  // the curtain waits for the close
    ShowingView().CloseButton().NotifyClick();
    driver.Step();
    EXPECT_TRUE(play.IsCompleted());
    EXPECT_FALSE(view.interstitialCanvas->ActiveSelf());
    EXPECT_FALSE(view.adText->ActiveSelf());
}

// The view keeps to its timing without an advertisement: 300 frames in all, 60 before the curtain
// and 240 with it.
TEST_F(InterstitialViewTest, WithoutALoadedInterstitialTheCurtainShowsFourSecondsAndTheStoryGoesOn)
{
    engine::AdNetworkSettings settings = Fills();
    settings.Interstitial.Fill = engine::AdFill::Never;
    network.SetSettings(settings);
    StartManager();
    InterstitialView& view = BuildNovel();
    engine::Task<> play = view.Play();
    driver.Step(60);
    EXPECT_TRUE(view.interstitialCanvas->ActiveSelf());
    EXPECT_EQ(driver.RunUntilDone(play), 240);
    EXPECT_FALSE(view.interstitialCanvas->ActiveSelf());
    EXPECT_EQ(network.ShowingView(), nullptr);
}

// 3.1 seconds is 0.1 into the caption's first swing. The unload destroys the view, so from there
// on the test looks only at the task and the tween count.
TEST_F(InterstitialViewTest, UnloadingTheScreenMidWobbleEndsPlayAndTween)
{
    StartManager();
    BuildNovel();
    InterstitialView* view = world.FindObjectOfType<InterstitialView>();
    engine::Task<> play = view->Play();
    driver.Advance(3.1);
    world.UnloadSceneAsync("Novel");
    driver.Step(3);
    EXPECT_TRUE(play.IsCanceled());
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

// ---------------------------------------------------------------------------
// The ad-removal dialog

class AdDeleteDialogTest : public AdsTest {
protected:
    void SetUp() override
    {
        AdsTest::SetUp();
        world.RegisterScene("AdDeleteDialog", BuildAdDeleteDialogScene);
    }
    AdDeleteDialogSceneManager& Open()
    {
        _ctx = engine::CancellationSource();
        _run = engine::Async([this]() -> engine::Task<> {
            auto handle = co_await AdDeleteDialogSceneManager::LoadScene(world);
            auto& dialog = SceneManager<AdDeleteDialogArgument>::I(world);
            co_await dialog.Procedure(AdDeleteDialogArgument{0.2f, {}}, _ctx);
        });
        driver.Step(2);
        return static_cast<AdDeleteDialogSceneManager&>(SceneManager<AdDeleteDialogArgument>::I(world));
    }
    void Close()
    {
        _ctx.Cancel();
        driver.RunUntil([this] { return world.GetSceneByName("AdDeleteDialog") == nullptr; });
    }
    static engine::RichTextLabel& ButtonLabel(AdDeleteDialogSceneManager& dialog)
    {
        return *dialog.deleteButton->Object().Children().front()->GetComponent<engine::RichTextLabel>();
    }
    // Watches the rewarded advertisement the click opened, to the end or not.
    void Watch(bool toTheEnd)
    {
        driver.Advance(toTheEnd ? 5.1 : 1);
        ShowingView().CloseButton().NotifyClick();
        driver.Step(3);
        Settle();
    }
    engine::CancellationSource _ctx;
    engine::Task<> _run;
};

TEST_F(AdDeleteDialogTest, OpeningShowsTheSavedProgress)
{
    struct Case {
        std::optional<int> Saved;
        const char* Text;
        bool Greyed;
    };
    StartManager();
    for (Case c : {Case{std::nullopt, "0 / 5", false}, Case{4, "4 / 5", false}, Case{5, "5 / 5", true},
                   Case{7, "7 / 5", true}}) {
        std::filesystem::remove_all(folder.Path() / "data");
        if (c.Saved) SaveCount(*c.Saved);
        AdDeleteDialogSceneManager& dialog = Open();
        EXPECT_EQ(dialog.deleteCountText->Text(), c.Text);
        EXPECT_EQ(dialog.deleteButton->Interactable(), !c.Greyed) << c.Text;
        EXPECT_EQ(ButtonLabel(dialog).Style().DefaultColor == (engine::Color{0.5f, 0.5f, 0.5f, 1}), c.Greyed);
        if (c.Greyed) {
            EXPECT_EQ(MobileAdsManager::I(world).Banner(), nullptr);
            dialog.deleteButton->NotifyClick();  // greyed: nothing happens
            EXPECT_EQ(network.ShowingView(), nullptr);
        }
        Close();
    }
}

TEST_F(AdDeleteDialogTest, FifthRewardGreysTheButtonRemovesTheBannerAndIsSaved)
{
    SaveCount(3);
    MobileAdsManager& manager = StartManager();
    AdDeleteDialogSceneManager& dialog = Open();
    dialog.deleteButton->NotifyClick();
    Watch(false);  // closed early: nothing changes
    EXPECT_EQ(dialog.deleteCountText->Text(), "3 / 5");
    EXPECT_EQ(SavedCount(), 3);
    dialog.deleteButton->NotifyClick();
    Watch(true);
    EXPECT_EQ(dialog.deleteCountText->Text(), "4 / 5");
    EXPECT_TRUE(dialog.deleteButton->Interactable());
    EXPECT_NE(manager.Banner(), nullptr);
    dialog.deleteButton->NotifyClick();
    Watch(true);
    EXPECT_EQ(dialog.deleteCountText->Text(), "5 / 5");
    EXPECT_EQ(SavedCount(), 5);
    EXPECT_FALSE(dialog.deleteButton->Interactable());
    EXPECT_EQ(ButtonLabel(dialog).Style().DefaultColor, (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(manager.Banner(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Delete Banner"));
    EXPECT_TRUE(manager.IsDeletedAd());
    Close();
    AdDeleteDialogSceneManager& reopened = Open();
    EXPECT_EQ(reopened.deleteCountText->Text(), "5 / 5");
}

TEST_F(AdDeleteDialogTest, ACountThatCannotBeSavedIsKeptAndWrittenOnceItCan)
{
    SaveCount(4);
    StartManager();
    AdDeleteDialogSceneManager& dialog = Open();
    dialog.deleteButton->NotifyClick();
    // While the advertisement plays, a folder takes the record's place, so
    // the save after it fails: the count is kept and the write retried.
    std::filesystem::path appData = folder.Path() / "data" / "AppData";
    std::filesystem::path record = appData / (Encrypter(BuildSettings::SaveFileWord).Encipher("AdKey") + ".txt");
    std::filesystem::remove(record);
    std::filesystem::create_directories(record / "blocked");
    Watch(true);
    EXPECT_FALSE(dialog.deleteButton->Interactable());
    EXPECT_EQ(dialog.deleteCountText->Text(), "5 / 5");
    bool logged = false;
    for (const engine::LogLine& line : log.Lines()) logged |= line.Level == engine::LogLevel::Error;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(engine::StoredFileWrites::Failing());
    std::filesystem::remove_all(record);
    engine::StoredFileWrites::RetryPending();
    EXPECT_FALSE(engine::StoredFileWrites::Failing());
    EXPECT_EQ(SavedCount(), 5);
}

TEST_F(AdDeleteDialogTest, ARewardWatchedToTheEndCountsAlsoWhenTheDialogWentMeanwhile)
{
    SaveCount(2);
    StartManager();
    AdDeleteDialogSceneManager& dialog = Open();
    dialog.deleteButton->NotifyClick();
    ASSERT_NE(network.ShowingView(), nullptr);
    Close();  // the opener ends the dialog (Esc, back key, restart) under the advertisement
    // The click's task is still waiting under the closed dialog; it saves 2 + 1 and leaves the
    // dialog alone.
    Watch(true);
    EXPECT_EQ(SavedCount(), 3);
    AdDeleteDialogSceneManager& reopened = Open();
    EXPECT_EQ(reopened.deleteCountText->Text(), "3 / 5");
}

TEST_F(AdDeleteDialogTest, BackdropTapClosesWithTheFadeOutCallback)
{
    StartManager();
    int fadeOuts = 0;
    engine::Task<> run = engine::Async([&]() -> engine::Task<> {
        auto handle = co_await AdDeleteDialogSceneManager::LoadScene(world);
        auto& dialog = SceneManager<AdDeleteDialogArgument>::I(world);
        co_await dialog.Procedure(AdDeleteDialogArgument{0.2f, [&] { ++fadeOuts; }}, engine::CancellationSource());
    });
    driver.Step(2);
    auto& dialog = static_cast<AdDeleteDialogSceneManager&>(SceneManager<AdDeleteDialogArgument>::I(world));
    driver.Advance(0.2);
    EXPECT_FLOAT_EQ(dialog.canvasGroup->Alpha(), 1);
    dialog.menuBackImages.front()->NotifyPointerClick();
    EXPECT_EQ(fadeOuts, 1);
    EXPECT_EQ(driver.RunUntilDone(run), 12);
    EXPECT_EQ(fadeOuts, 1);
}

TEST_F(AdsTest, AnInterstitialWhoseWaiterWentIsStillFollowedByTheNextOne)
{
    // The novel screen that asked for the interstitial is gone while it is on
    // screen; once it is closed the next one loads as usual.
    MobileAdsManager& manager = StartManager(false);
    {
        // The task is destroyed at the end of this block while the advertisement stays open, so
        // nobody waits for its close.
        engine::Task<> show = manager.ShowInterstitial();
        driver.Step(2);
        ASSERT_NE(network.ShowingView(), nullptr);
    }
    driver.Advance(3.5);
    ShowingView().CloseButton().NotifyClick();
    driver.Step();
    Settle(1);
    engine::Task<> again = manager.ShowInterstitial();
    driver.Step(2);
    EXPECT_NE(network.ShowingView(), nullptr);
}

}  // namespace
}  // namespace oboro

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/advertising/AdNetwork.h"
#include "engine/core/FrameDriver.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

// What a handler saw: the event and the thread it ran on.
struct Recorder {
    // Handlers run on the worker while the test body runs on its own thread, so Add writes both
    // lists under this lock.
    std::mutex Mutex;
    std::vector<std::string> Events;
    std::vector<std::thread::id> Threads;

    std::function<void()> Note(std::string name)
    {
        // The handler keeps a pointer to this recorder, so the recorder must outlive any event
        // that can still arrive.
        return [this, name] { Add(name); };
    }
    std::function<void(const std::string&)> NoteReason(std::string name)
    {
        return [this, name](const std::string&) { Add(name); };
    }
    void Add(const std::string& name)
    {
        std::lock_guard lock(Mutex);
        Events.push_back(name);
        Threads.push_back(std::this_thread::get_id());
    }
    FullScreenAdEvents All()
    {
        // Follows the field order of FullScreenAdEvents: Opened, Closed, FailedToLoad,
        // FailedToShow, RewardEarned.
        return {Note("opened"), Note("closed"), NoteReason("failed to load"), NoteReason("failed to show"),
                Note("reward")};
    }
};

class AdNetworkTest : public ::testing::Test {
protected:
    AdNetworkTest()
    {
        network.SetHouseAd({nullptr, "house caption"});
        network.ShowOn(&world);
    }

    AdNetworkSettings Settings(AdFill fill)
    {
        AdNetworkSettings settings;
        settings.LoadDelaySeconds = 0.5;
        settings.Interstitial.Fill = settings.Rewarded.Fill = settings.Banner.Fill = fill;
        return settings;
    }
    void ExpectAllOnWorker()
    {
        // Tests clear Events between cases but not Threads, so one call at the end covers the
        // events of every case.
        for (std::thread::id thread : recorder.Threads) {
            EXPECT_EQ(thread, network.Scheduler().WorkerThreadId());
            EXPECT_NE(thread, std::this_thread::get_id());
        }
    }

    // Members are destroyed in reverse order, so the network goes before the world and the loop it
    // works with.
    FrameLoop loop;
    DeterministicDriver driver{loop};
    World world{loop};
    AdNetwork network{loop, Settings(AdFill::Always), AdClock::Manual};
    Recorder recorder;
};

TEST_F(AdNetworkTest, LoadsCompleteOnTheWorkerWhenTheClockReachesTheDelay)
{
    struct Case {
        AdFill Fill;
        double FillRate;
        bool Loaded;
    };
    // The forced outcomes are paired with the opposite rate to show that they win over it. Rates
    // of 1 and 0 make the random draw certain.
    for (Case c : {Case{AdFill::Always, 0, true}, Case{AdFill::Never, 1, false}, Case{AdFill::ByFillRate, 1, true},
                   Case{AdFill::ByFillRate, 0, false}}) {
        AdNetworkSettings settings = Settings(c.Fill);
        settings.FillRate = c.FillRate;
        network.SetSettings(settings);
        recorder.Events.clear();
        RewardedAd ad(network, "unit");
        ad.SetEvents(recorder.All());
        ad.Load();
        // The load delay is 0.5 s: at 0.49 nothing has happened yet, and the next 0.01 makes the
        // job due.
        network.Scheduler().Advance(0.49);
        EXPECT_FALSE(ad.IsLoaded());
        EXPECT_TRUE(recorder.Events.empty());
        network.Scheduler().Advance(0.01);
        EXPECT_EQ(ad.IsLoaded(), c.Loaded);
        EXPECT_EQ(recorder.Events, c.Loaded ? std::vector<std::string>{} : std::vector<std::string>{"failed to load"});
    }
    ExpectAllOnWorker();
    // The count belongs to the network, not to an advertisement, so the four cases add up, the two
    // failed loads included.
    EXPECT_EQ(network.LoadRequestCount(AdFormat::Rewarded), 4);
}

TEST_F(AdNetworkTest, InterstitialCoversTheScreenAndOffersItsCloseButtonAfterTheDelay)
{
    InterstitialAd ad(network, "unit");
    ad.SetEvents(recorder.All());
    ad.Load();
    network.Scheduler().Advance(0.5);
    ad.Show();
    // No Advance is needed: the event is posted with no delay, and on the manual clock a due job
    // has run before the call that posted it returns.
    EXPECT_EQ(recorder.Events, std::vector<std::string>{"opened"});
    EXPECT_FALSE(ad.IsLoaded());  // one showing per advertisement
    FullScreenAdView* view = network.ShowingView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(&view->Object().GetScene(), &world.PersistentScene());
    EXPECT_GT(view->GetComponent<Canvas>()->SortOrder(), 1000);
    EXPECT_EQ(view->Caption().Text(), "house caption");

    // The close delay is the default 3 s of frame time: 2.9 s is too early, and 0.2 s more makes
    // 3.1.
    driver.Advance(2.9);
    EXPECT_FALSE(view->IsCloseOffered());
    driver.Advance(0.2);
    ASSERT_TRUE(view->IsCloseOffered());
    view->CloseButton().NotifyClick();
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_EQ(network.ShowingView(), nullptr);
    // The network forgets the view at the click; its object is looked for only after a further
    // frame.
    driver.Step();
    EXPECT_EQ(world.FindObjectOfType<FullScreenAdView>(), nullptr);
    ExpectAllOnWorker();
}

TEST_F(AdNetworkTest, RewardIsEarnedOnlyWhenTheCountdownEnds)
{
    struct Case {
        double CloseAfterSeconds;
        std::vector<std::string> Events;
    };
    // The countdown is the default 5 s, so 4.9 s earns nothing and 5.1 s does. With no report
    // delay set, the reward comes before the close.
    for (const Case& c : {Case{1.0, {"opened", "closed"}}, Case{4.9, {"opened", "closed"}},
                          Case{5.1, {"opened", "reward", "closed"}}}) {
        recorder.Events.clear();
        RewardedAd ad(network, "unit");
        ad.SetEvents(recorder.All());
        ad.Load();
        network.Scheduler().Advance(0.5);
        ad.Show();
        FullScreenAdView* view = network.ShowingView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->IsCloseOffered());  // skipping is always possible
        driver.Advance(c.CloseAfterSeconds);
        view->CloseButton().NotifyClick();
        EXPECT_EQ(recorder.Events, c.Events) << "closed after " << c.CloseAfterSeconds << " s";
        // Gives the closed view a frame to go before the next case shows its own.
        driver.Step();
    }
    ExpectAllOnWorker();
}

TEST_F(AdNetworkTest, ShowFailsWhenNotLoadedOrWhenForced)
{
    AdNetworkSettings forced = Settings(AdFill::Always);
    forced.Interstitial.FailToShow = true;
    struct Case {
        const char* Name;
        AdNetworkSettings Settings;
        bool Load;
    };
    // The first two cases fail because the phase is not Loaded (Created and Failed); the third is
    // loaded and refused by the setting.
    for (const Case& c : {Case{"never loaded", Settings(AdFill::Always), false},
                          Case{"no fill", Settings(AdFill::Never), true}, Case{"forced", forced, true}}) {
        network.SetSettings(c.Settings);
        recorder.Events.clear();
        InterstitialAd ad(network, "unit");
        ad.SetEvents(recorder.All());
        if (c.Load) {
            ad.Load();
            network.Scheduler().Advance(0.5);
        }
        // The case without fill has just recorded a failed load; only the event of Show is of
        // interest here.
        recorder.Events.clear();
        ad.Show();
        EXPECT_EQ(recorder.Events, std::vector<std::string>{"failed to show"}) << c.Name;
        EXPECT_EQ(network.ShowingView(), nullptr) << c.Name;
    }
}

TEST_F(AdNetworkTest, NothingIsRaisedAfterDestroy)
{
    auto pending = std::make_unique<InterstitialAd>(network, "unit");
    pending->SetEvents(recorder.All());
    pending->Load();
    pending->Destroy();
    // Passes the 0.5 s delay, so the load job does run, finds the advertisement destroyed and
    // leaves the phase alone.
    network.Scheduler().Advance(1);
    EXPECT_FALSE(pending->IsLoaded());

    auto showing = std::make_unique<RewardedAd>(network, "unit");
    showing->SetEvents(recorder.All());
    showing->Load();
    network.Scheduler().Advance(0.5);
    showing->Show();
    // Drops the opened event, so whatever is recorded from here on came after the destruction.
    recorder.Events.clear();
    showing.reset();  // takes the advertisement off the screen, silently
    EXPECT_EQ(network.ShowingView(), nullptr);
    // Longer than the 5 s countdown: a view still running would earn its reward in this time.
    driver.Advance(6);
    network.Scheduler().Advance(1);
    EXPECT_TRUE(recorder.Events.empty());
}

TEST_F(AdNetworkTest, BannerIsAStripAtTheBottomOnceItFills)
{
    BannerView banner(network, "unit", AdSize::Banner, AdPosition::Bottom);
    banner.Load();
    // A frame before the load is due, to show that Load alone puts nothing on screen.
    driver.Step();
    EXPECT_EQ(banner.Strip(), nullptr);
    network.Scheduler().Advance(0.5);
    // The worker has only queued the strip; the frame loop makes it during this step.
    driver.Step();
    ASSERT_NE(banner.Strip(), nullptr);
    CanvasRect rect = banner.Strip()->Strip().Rect();
    CanvasRect screen = ReferenceCanvasRect();
    EXPECT_FLOAT_EQ(rect.Width, screen.Width);
    EXPECT_FLOAT_EQ(rect.Height, BannerAdView::Height);
    // The lower edges meet, so Y grows downwards and the strip sits on the bottom of the canvas.
    EXPECT_FLOAT_EQ(rect.Y + rect.Height, screen.Height);
    banner.Destroy();
    EXPECT_EQ(banner.Strip(), nullptr);
    driver.Step();
    EXPECT_EQ(world.FindObjectOfType<BannerAdView>(), nullptr);
}

TEST_F(AdNetworkTest, CallsFromAnotherThreadAreRefused)
{
    InterstitialAd ad(network, "unit");
    // Joined at once, so both calls are over before the checks below read the counters.
    std::thread([&] {
        ad.Load();
        ad.Show();
    }).join();
    network.Scheduler().Advance(1);
    EXPECT_FALSE(ad.IsLoaded());
    // One for Load and one for Show. The refused Load never reached StartLoad, which is why the
    // request count stays 0.
    EXPECT_EQ(network.RefusedCallCount(), 2);
    EXPECT_EQ(network.LoadRequestCount(AdFormat::Interstitial), 0);
}

TEST(AdSchedulerTest, RunsJobsByDueTimeOnTheSteadyClockToo)
{
    AdScheduler scheduler(AdClock::Steady);
    std::vector<int> order;
    std::promise<void> done;
    // Posted first but due last, so running jobs in posting order would give 2, 1.
    scheduler.Post(0.02, [&] {
        order.push_back(2);
        done.set_value();
    });
    scheduler.Post(0, [&] { order.push_back(1); });
    // Job 2 sets the promise after its entry, so once the wait ends the vector can be read without
    // a lock.
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Real time cannot be moved by hand, so Advance is refused on this clock.
    EXPECT_THROW(scheduler.Advance(1), std::logic_error);
}

TEST(AdSchedulerTest, ManualAdvanceRunsWhatJobsPostInTurn)
{
    AdScheduler scheduler(AdClock::Manual);
    std::vector<std::string> order;
    scheduler.Post(1, [&] {
        order.push_back("first");
        // Due at 1 s, the moment being run, so it still belongs to the same Advance. The job below
        // is due at 1.5 s and has to wait for the next one.
        scheduler.Post(0, [&] { order.push_back("posted by first"); });
        scheduler.Post(0.5, [&] { order.push_back("later"); });
    });
    scheduler.Advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "posted by first"}));
    scheduler.Advance(0.5);
    EXPECT_EQ(order.back(), "later");
    // Still pending when the test ends. The vector is destroyed before the scheduler, so this job
    // must be dropped, not run, at the scheduler's end.
    scheduler.Post(10, [&] { order.push_back("dropped"); });
}

}  // namespace
}  // namespace engine

#pragma once
// The local advertising network: the layer the game's advertising manager
// talks to, working the way a mobile advertising SDK does.
//
// Formats: banner, interstitial and rewarded advertisements. Each is made
// for a unit identifier, loaded with a default request, asked whether it is
// loaded, shown and destroyed. Full-screen advertisements raise the events
// opened, closed, failed to load, failed to show and (rewarded only)
// reward earned; a banner shows itself as a strip at the bottom of the
// screen when its load fills.
//
// Threads. Create, Load, Show and Destroy are called on the thread that made
// the network (the frame-loop thread); a call from any other thread is
// refused and counted (RefusedCallCount). Loads complete on the network's
// worker thread after the load delay, and every event handler is called on
// that worker thread, never on the frame-loop thread: whoever handles an
// event moves its effect to the frame-loop thread itself. After Destroy()
// returns, no handler of that advertisement runs or will run (a handler
// already running finishes first), with one exception: a reward already
// earned is still reported, even when the report comes late, after the
// close and the destruction (the player watched for it). Destroy may be
// called from inside a handler.
//
// Time. Load delays and the reward report run on the worker's clock
// (AdScheduler: real time, or the manual clock of tests, which makes every
// due event happen before the call that made it due returns). What the
// player sees (the close button's delay, the reward countdown) runs on
// unscaled frame time, drawn by AdViews.h.
//
// Settings decide the outcome: the fill rate (a seeded random draw per
// load), per format a forced fill or no-fill and a forced failure to show.
//
// Lifetime: the network outlives every advertisement made from it and is
// destroyed on the frame-loop thread before the frame loop; its destructor
// stops and joins the worker (pending events are dropped) and takes down
// what it shows.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "engine/advertising/AdScheduler.h"
#include "engine/advertising/AdViews.h"
#include "engine/advertising/MainThreadQueue.h"
#include "engine/core/FrameLoop.h"

namespace engine {

enum class AdFormat { Banner, Interstitial, Rewarded };
// How a load ends: by the fill rate's draw, or forced.
enum class AdFill { ByFillRate, Always, Never };
enum class AdSize { Banner };
enum class AdPosition { Bottom };

struct AdFormatSettings {
    AdFill Fill = AdFill::ByFillRate;
    bool FailToShow = false;
};

struct AdNetworkSettings {
    double FillRate = 0.9;
    double LoadDelaySeconds = 0.8;
    // How long after the countdown the reward is reported (worker clock).
    // A real network may report it after the player has already closed.
    double RewardReportDelaySeconds = 0;
    double InterstitialCloseDelaySeconds = 3;
    double RewardCountdownSeconds = 5;
    std::uint32_t Seed = 20240611;
    AdFormatSettings Banner;
    AdFormatSettings Interstitial;
    AdFormatSettings Rewarded;

    AdFormatSettings& For(AdFormat format);
    const AdFormatSettings& For(AdFormat format) const;
    // Every format fills and shows: what the play command runs with.
    static AdNetworkSettings AlwaysFill();
};

// The default request: the network needs nothing more from the game.
struct AdRequest {};

struct FullScreenAdEvents {
    std::function<void()> Opened;
    std::function<void()> Closed;
    std::function<void(const std::string& reason)> FailedToLoad;
    std::function<void(const std::string& reason)> FailedToShow;
    std::function<void()> RewardEarned;
};

class AdNetwork;

namespace detail {
struct AdState;
}

class FullScreenAd {
public:
    ~FullScreenAd();
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    const std::string& UnitId() const;
    AdFormat Format() const;
    // Replaces the handlers; safe at any time before Destroy.
    void SetEvents(FullScreenAdEvents events);
    void Load(AdRequest request = {});
    bool IsLoaded() const;
    void Show();
    void Destroy();

protected:
    FullScreenAd(AdNetwork& network, AdFormat format, std::string unitId);

private:
    friend class AdNetwork;
    AdNetwork& _network;
    std::shared_ptr<detail::AdState> _state;
};

class InterstitialAd : public FullScreenAd {
public:
    InterstitialAd(AdNetwork& network, std::string unitId)
        : FullScreenAd(network, AdFormat::Interstitial, std::move(unitId))
    {
    }
};

class RewardedAd : public FullScreenAd {
public:
    RewardedAd(AdNetwork& network, std::string unitId)
        : FullScreenAd(network, AdFormat::Rewarded, std::move(unitId))
    {
    }
};

class BannerView {
public:
    BannerView(AdNetwork& network, std::string unitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    const std::string& UnitId() const;
    void Load(AdRequest request = {});
    bool IsLoaded() const;
    // The strip on screen, if the load filled and it is not destroyed.
    BannerAdView* Strip() const;
    void Destroy();

private:
    friend class AdNetwork;
    AdNetwork& _network;
    std::shared_ptr<detail::AdState> _state;
};

class AdNetwork {
public:
    explicit AdNetwork(FrameLoop& loop, AdNetworkSettings settings = {}, AdClock clock = AdClock::Steady);
    ~AdNetwork();
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    // Completion is reported on the worker thread.
    void Initialize(std::function<void()> onComplete = {});

    AdNetworkSettings Settings() const;
    void SetSettings(const AdNetworkSettings& settings);
    // What full-screen advertisements and banners show (frame-loop thread).
    void SetHouseAd(HouseAd ad) { _houseAd = std::move(ad); }
    // The world whose screen the advertisements show on (the program's; a
    // test's), set before any shows and cleared (null) before it goes.
    // Without one a banner is not put up and a full-screen one fails to show.
    void ShowOn(World* world) { _world = world; }
    const HouseAd& GetHouseAd() const { return _houseAd; }

    AdScheduler& Scheduler() { return *_scheduler; }
    std::thread::id OwnerThreadId() const { return _owner; }
    // The full-screen advertisement on screen, if any (frame-loop thread).
    FullScreenAdView* ShowingView() const;
    int RefusedCallCount() const { return _refusedCalls.load(); }
    int LoadRequestCount(AdFormat format) const;

private:
    friend class FullScreenAd;
    friend class BannerView;

    bool CheckOwnerThread(const char* operation);
    void StartLoad(const std::shared_ptr<detail::AdState>& state);
    void CompleteLoad(const std::shared_ptr<detail::AdState>& state, std::uint64_t generation);
    void ShowFullScreen(const std::shared_ptr<detail::AdState>& state);
    void ShowBanner(const std::shared_ptr<detail::AdState>& state, std::uint64_t generation);
    void TakeDown(detail::AdState& state);
    void RaiseLater(const std::shared_ptr<detail::AdState>& state, double delaySeconds,
                    std::function<void(const FullScreenAdEvents&)> raise);

    const std::thread::id _owner;
    World* _world = nullptr;
    mutable std::mutex _settingsMutex;
    AdNetworkSettings _settings;
    std::mt19937 _random;
    int _loadRequests[3] = {0, 0, 0};
    HouseAd _houseAd;
    // The house advert with its picture made (HouseAd::LoadPicture) once.
    const HouseAd& ShownHouseAd();
    std::atomic<int> _refusedCalls{0};
    FullScreenAdView* _showing = nullptr;
    CancellationToken _showingToken;
    std::shared_ptr<detail::AdState> _showingState;
    // Frame-loop work the worker asks for (a banner that filled).
    MainThreadQueue _frameLoopWork;
    // The browser build's stand-in for the worker (a stage callback).
    FrameLoop* _scheduledJobsLoop = nullptr;
    int _scheduledJobs = 0;
    int _scheduledJobsDue = 0;
    // Last, so that it stops first: no job runs while the rest goes.
    std::unique_ptr<AdScheduler> _scheduler;
};

}  // namespace engine

#include "engine/advertising/AdNetwork.h"

#include "engine/scene/World.h"

namespace engine {
namespace detail {

// A full-screen advertisement goes Created, Loading, Loaded, Showing, Used; a load without fill
// ends in Failed. Until it is destroyed, a new Load takes it back to Loading from any phase.
enum class AdPhase { Created, Loading, Loaded, Failed, Showing, Used };

// Shared by the handle, the queued jobs and, while it is on screen, the network. The phase and the
// generation are atomic, so they can be read without EventMutex.
struct AdState {
    AdState(AdFormat format, std::string unitId)
        : Format(format)
        , UnitId(std::move(unitId))
    {
    }
    const AdFormat Format;
    const std::string UnitId;
    // Held while a handler runs, so Destroy waits for it; recursive, so a
    // handler may destroy its own advertisement.
    std::recursive_mutex EventMutex;
    FullScreenAdEvents Events;
    bool Destroyed = false;  // under EventMutex
    std::atomic<AdPhase> Phase{AdPhase::Created};
    // A load that is overtaken by a newer one (or by Destroy) completes silently.
    std::atomic<std::uint64_t> Generation{0};
    // Frame-loop thread only.
    BannerAdView* Banner = nullptr;
    // The strip can go away without this state being told, so the Banner pointer counts only while
    // this token is not cancelled.
    CancellationToken BannerToken;
};

}  // namespace detail

using detail::AdPhase;
using detail::AdState;

AdFormatSettings& AdNetworkSettings::For(AdFormat format)
{
    // Rewarded leaves the switch and is returned below, so every path through the function returns
    // a reference.
    switch (format) {
    case AdFormat::Banner: return Banner;
    case AdFormat::Interstitial: return Interstitial;
    case AdFormat::Rewarded: break;
    }
    return Rewarded;
}

const AdFormatSettings& AdNetworkSettings::For(AdFormat format) const
{
    // The non-const version changes nothing and the result is const again, so both share one
    // switch.
    return const_cast<AdNetworkSettings*>(this)->For(format);
}

AdNetworkSettings AdNetworkSettings::AlwaysFill()
{
    AdNetworkSettings settings;
    settings.FillRate = 1;
    settings.Banner.Fill = settings.Interstitial.Fill = settings.Rewarded.Fill = AdFill::Always;
    return settings;
}

// ---------------------------------------------------------------------------
// The advertisements

FullScreenAd::FullScreenAd(AdNetwork& network, AdFormat format, std::string unitId)
    : _network(network)
    , _state(std::make_shared<AdState>(format, std::move(unitId)))
{
}

FullScreenAd::~FullScreenAd() { Destroy(); }

const std::string& FullScreenAd::UnitId() const { return _state->UnitId; }
AdFormat FullScreenAd::Format() const { return _state->Format; }

void FullScreenAd::SetEvents(FullScreenAdEvents events)
{
    std::lock_guard lock(_state->EventMutex);
    if (!_state->Destroyed) {
        // An event being delivered works on its own copy of the handlers, so a replacement takes
        // effect from the next event.
        _state->Events = std::move(events);
    }
}

void FullScreenAd::Load(AdRequest)
{
    if (_network.CheckOwnerThread("Load")) {
        _network.StartLoad(_state);
    }
}

// Turns false again as soon as the advertisement is shown, since the phase then moves on to
// Showing or Used.
bool FullScreenAd::IsLoaded() const { return _state->Phase.load() == AdPhase::Loaded; }

void FullScreenAd::Show()
{
    if (_network.CheckOwnerThread("Show")) {
        _network.ShowFullScreen(_state);
    }
}

void FullScreenAd::Destroy()
{
    {
        // Waits for a handler running on the worker. When called from inside that handler it is
        // the same thread, and the recursive mutex lets it through.
        std::lock_guard lock(_state->EventMutex);
        if (_state->Destroyed) {
            return;
        }
        _state->Destroyed = true;
        // Lets go of whatever the handlers captured. A reward report already taken by
        // OnRewardEarned is a separate copy and survives this.
        _state->Events = {};
    }
    // Makes a load still on its way stale: its job carries the old number and returns without
    // changing the phase.
    ++_state->Generation;
    _state->Phase = AdPhase::Used;
    _network.TakeDown(*_state);
}

BannerView::BannerView(AdNetwork& network, std::string unitId, AdSize, AdPosition)
    : _network(network)
    , _state(std::make_shared<AdState>(AdFormat::Banner, std::move(unitId)))
{
}

BannerView::~BannerView() { Destroy(); }

const std::string& BannerView::UnitId() const { return _state->UnitId; }

void BannerView::Load(AdRequest)
{
    if (_network.CheckOwnerThread("Load")) {
        _network.StartLoad(_state);
    }
}

bool BannerView::IsLoaded() const { return _state->Phase.load() == AdPhase::Loaded; }

BannerAdView* BannerView::Strip() const
{
    // Before the first fill Banner is null, so the answer is null whatever the token says.
    return _state->BannerToken.IsCancellationRequested() ? nullptr : _state->Banner;
}

void BannerView::Destroy()
{
    {
        std::lock_guard lock(_state->EventMutex);
        if (_state->Destroyed) {
            return;
        }
        _state->Destroyed = true;
    }
    // Also stops a ShowBanner already queued for the frame loop, which compares its generation
    // before it makes a strip.
    ++_state->Generation;
    _state->Phase = AdPhase::Used;
    _network.TakeDown(*_state);
}

// ---------------------------------------------------------------------------
// The network

AdNetwork::AdNetwork(FrameLoop& loop, AdNetworkSettings settings, AdClock clock)
    : _owner(std::this_thread::get_id())
    , _settings(settings)
    , _random(settings.Seed)
    , _frameLoopWork(loop)
    , _scheduler(std::make_unique<AdScheduler>(clock))
{
#ifdef __EMSCRIPTEN__
    // No worker thread in the browser: the frame loop runs the due jobs,
    // just before the work they hand back is drained.
    _scheduledJobsLoop = &loop;
    _scheduledJobs = loop.AddStageCallback(FrameStage::Update, [this] { _scheduler->RunDueJobsOnFrameLoop(); }, -200);
    // The page sleeps between frames when nothing is due: a job waiting for
    // its time is something due.
    _scheduledJobsDue = loop.AddDueProbe([this] { return _scheduler->SecondsUntilNextJob(); });
#endif
}

AdNetwork::~AdNetwork()
{
#ifdef __EMSCRIPTEN__
    _scheduledJobsLoop->RemoveStageCallback(_scheduledJobs);
    _scheduledJobsLoop->RemoveDueProbe(_scheduledJobsDue);
#endif
    _scheduler.reset();
    if (_showing != nullptr && !_showingToken.IsCancellationRequested()) {
        _showing->Close(false);
    }
}

void AdNetwork::Initialize(std::function<void()> onComplete)
{
    if (onComplete) {
        // Posted even though there is nothing to wait for, so that completion arrives from the
        // scheduler like the other events.
        _scheduler->Post(0, std::move(onComplete));
    }
}

AdNetworkSettings AdNetwork::Settings() const
{
    std::lock_guard lock(_settingsMutex);
    return _settings;
}

void AdNetwork::SetSettings(const AdNetworkSettings& settings)
{
    std::lock_guard lock(_settingsMutex);
    _settings = settings;
}

int AdNetwork::LoadRequestCount(AdFormat format) const
{
    std::lock_guard lock(_settingsMutex);
    // The format's enum value is the index: Banner 0, Interstitial 1, Rewarded 2. A new format
    // needs a larger array.
    return _loadRequests[static_cast<int>(format)];
}

FullScreenAdView* AdNetwork::ShowingView() const
{
    // The view belongs to the scene and may be destroyed there, so the raw pointer is handed out
    // only while its lifetime token is live.
    return _showing != nullptr && !_showingToken.IsCancellationRequested() ? _showing : nullptr;
}

bool AdNetwork::CheckOwnerThread(const char*)
{
    if (std::this_thread::get_id() == _owner) {
        return true;
    }
    ++_refusedCalls;
    return false;
}

void AdNetwork::RaiseLater(const std::shared_ptr<AdState>& state, double delaySeconds,
                           std::function<void(const FullScreenAdEvents&)> raise)
{
    // The job holds the state itself, not the handle, and looks at Destroyed when it runs, not
    // when it is posted. The lock is kept through the handler, which is what makes Destroy wait.
    _scheduler->Post(delaySeconds, [state, raise = std::move(raise)] {
        std::lock_guard lock(state->EventMutex);
        if (!state->Destroyed) {
            // A copy: a handler may replace the handlers or destroy the ad.
            FullScreenAdEvents events = state->Events;
            raise(events);
        }
    });
}

void AdNetwork::StartLoad(const std::shared_ptr<AdState>& state)
{
    {
        std::lock_guard lock(state->EventMutex);
        if (state->Destroyed) {
            return;
        }
    }
    // Each load gets its own number. If a second Load makes it 2 while the first is waiting, the
    // first job still carries 1 and is dropped, so only the newer load settles the phase.
    std::uint64_t generation = ++state->Generation;
    state->Phase = AdPhase::Loading;
    double delay;
    {
        std::lock_guard lock(_settingsMutex);
        ++_loadRequests[static_cast<int>(state->Format)];
        delay = _settings.LoadDelaySeconds;
    }
    _scheduler->Post(delay, [this, state, generation] { CompleteLoad(state, generation); });
}

// Worker thread.
void AdNetwork::CompleteLoad(const std::shared_ptr<AdState>& state, std::uint64_t generation)
{
    bool filled;
    {
        // Also guards _random. The lock is released before EventMutex is taken, so a handler
        // called below may read or change the settings.
        std::lock_guard lock(_settingsMutex);
        switch (_settings.For(state->Format).Fill) {
        case AdFill::Always: filled = true; break;
        case AdFill::Never: filled = false; break;
        case AdFill::ByFillRate:
        // The draw lies in [0, 1), so a rate of 1 fills every time and a rate of 0 never does. It
        // is made before the check for a stale load, so an overtaken load still uses up a number
        // of the seeded sequence.
        default: filled = std::uniform_real_distribution<double>(0, 1)(_random) < _settings.FillRate; break;
        }
    }
    std::lock_guard lock(state->EventMutex);
    if (state->Destroyed || state->Generation.load() != generation) {
        return;
    }
    state->Phase = filled ? AdPhase::Loaded : AdPhase::Failed;
    if (state->Format == AdFormat::Banner) {
        if (filled) {
            // Scene objects are made on the frame-loop thread, so the worker only queues the
            // request.
            _frameLoopWork.Post([this, state, generation] { ShowBanner(state, generation); });
        }
        return;
    }
    // A filled load raises no event; the game learns of it through IsLoaded.
    FullScreenAdEvents events = state->Events;
    if (!filled && events.FailedToLoad) {
        events.FailedToLoad("No fill.");
    }
}

const HouseAd& AdNetwork::ShownHouseAd()
{
    if (_houseAd.Picture == nullptr && _houseAd.LoadPicture) {
        // The exchange empties LoadPicture before calling it, so it runs at most once, even if it
        // returns no picture.
        _houseAd.Picture = std::exchange(_houseAd.LoadPicture, nullptr)();
    }
    return _houseAd;
}

void AdNetwork::ShowBanner(const std::shared_ptr<AdState>& state, std::uint64_t generation)
{
    World* world = _world;
    if (world == nullptr || state->Generation.load() != generation || state->Phase.load() != AdPhase::Loaded) {
        return;
    }
    if (state->Banner != nullptr && !state->BannerToken.IsCancellationRequested()) {
        return;
    }
    state->Banner = &BannerAdView::Create(*world, ShownHouseAd());
    state->BannerToken = state->Banner->GetLifetime().Token();
}

void AdNetwork::ShowFullScreen(const std::shared_ptr<AdState>& state)
{
    AdFormatSettings formatSettings;
    AdNetworkSettings settings = Settings();
    formatSettings = settings.For(state->Format);
    auto fail = [&](std::string reason) {
        RaiseLater(state, 0, [reason](const FullScreenAdEvents& events) {
            if (events.FailedToShow) events.FailedToShow(reason);
        });
    };
    if (state->Phase.load() != AdPhase::Loaded) {
        fail("The advertisement is not loaded.");
        return;
    }
    World* world = _world;
    if (ShowingView() != nullptr || world == nullptr || formatSettings.FailToShow) {
        // A loaded advertisement is spent by a show that fails, as it is by one that succeeds.
        state->Phase = AdPhase::Used;
        fail(world == nullptr ? "There is no screen to show on."
                              : formatSettings.FailToShow ? "The advertisement failed to show."
                                                          : "Another advertisement is on screen.");
        return;
    }
    state->Phase = AdPhase::Showing;
    RaiseLater(state, 0, [](const FullScreenAdEvents& events) {
        if (events.Opened) events.Opened();
    });
    FullScreenAdSetup setup;
    setup.Kind = state->Format == AdFormat::Rewarded ? FullScreenAdKind::Rewarded : FullScreenAdKind::Interstitial;
    setup.Ad = ShownHouseAd();
    setup.CloseDelaySeconds = settings.InterstitialCloseDelaySeconds;
    setup.CountdownSeconds = settings.RewardCountdownSeconds;
    std::weak_ptr<AdState> weak = state;
    setup.OnRewardEarned = [this, weak] {
        auto locked = weak.lock();
        if (!locked) {
            return;
        }
        // The reward is the player's once the countdown has run out: its
        // report is taken now and delivered even if the advertisement is
        // closed and destroyed before the (late) report arrives.
        std::function<void()> report;
        {
            std::lock_guard lock(locked->EventMutex);
            if (!locked->Destroyed) {
                report = locked->Events.RewardEarned;
            }
        }
        if (report) {
            _scheduler->Post(Settings().RewardReportDelaySeconds, std::move(report));
        }
    };
    setup.OnClosed = [this, weak] {
        _showing = nullptr;
        _showingState.reset();
        if (auto locked = weak.lock()) {
            locked->Phase = AdPhase::Used;
            RaiseLater(locked, 0, [](const FullScreenAdEvents& events) {
                if (events.Closed) events.Closed();
            });
        }
    };
    _showing = &FullScreenAdView::Create(*world, std::move(setup));
    _showingToken = _showing->GetLifetime().Token();
    _showingState = state;
}

void AdNetwork::TakeDown(AdState& state)
{
    if (std::this_thread::get_id() != _owner) {
        // What is on screen belongs to the frame-loop thread; the events are
        // already cut off.
        _frameLoopWork.Post([this, target = &state] {
            // The pointer is only compared, never followed, so it does not matter if the state is
            // gone by then. Another advertisement shown in the meantime is left alone.
            if (_showingState.get() == target && ShowingView() != nullptr) {
                _showing->Close(false);
                _showing = nullptr;
                _showingState.reset();
            }
        });
        return;
    }
    // Destroying an advertisement that is not the one on screen must not close the one that is.
    if (_showingState.get() == &state) {
        if (FullScreenAdView* view = ShowingView()) {
            view->Close(false);
        }
        _showing = nullptr;
        _showingState.reset();
    }
    if (state.Banner != nullptr && !state.BannerToken.IsCancellationRequested()) {
        state.Banner->Remove();
    }
    state.Banner = nullptr;
}

}  // namespace engine

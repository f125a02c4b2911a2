#include "ads/MobileAdsManager.h"

#include <utility>

#include "BuildSettings.h"
#include "ads/AdsServices.h"
#include "engine/core/Log.h"

namespace oboro {

MobileAdsManager::AdSaveData MobileAdsManager::LoadSaveData()
{
    return JsonClient::Load<AdSaveData>(AdKey, true).value_or(AdSaveData(0));
}

// The comparison is >=, so a count that has gone past the limit still means removed.
bool MobileAdsManager::CheckAdDeleted() { return LoadSaveData().count >= AdDeleteCount; }

std::function<bool()> MobileAdsManager::IsDeletedAdQuery()
{
    // What a manager would answer (IsDeletedAd) is the stored count itself.
    return [] { return CheckAdDeleted(); };
}

void MobileAdsManager::Start()
{
    if (TryI(*this) != this) {
        return;
    }
    engine::Log::Info("MobileAdsManager : Start");
    engine::AdNetwork* network = AdsServicesOf(*this).Network;
    if (network == nullptr) {
        engine::Log::Warning("MobileAdsManager : no advertising network; advertising is off for this run");
        return;
    }
    _mainThread = std::make_unique<engine::MainThreadQueue>(Object().GetWorld().Loop());
    network->Initialize([] {});
    InitializeInterstitial();
    InitializeRewardAd();
    SetMusicBaseVolume(1);
    if (displayAd) {
        RequestBanner();
        SetMusicBaseVolume(1);
    }
}

void MobileAdsManager::OnDestroy()
{
    // Only the live instance started anything (a duplicate is removed in its
    // creation hook, before it could start).
    if (_mainThread) {
        // Destroy waits for a handler that is running, so after these lines
        // nothing of the network reaches this object; the queue then drops
        // whatever effects are still waiting.
        if (_rewarded) _rewarded->Destroy();
        if (_interstitial) _interstitial->Destroy();
        if (_bannerView) _bannerView->Destroy();
        _rewarded.reset();
        _interstitial.reset();
        _bannerView.reset();
        _mainThread.reset();
        // The streams complete after the queue is gone, so no queued effect can emit on a
        // completed stream.
        _rewardStream.Complete();
        _interstitialStream.Complete();
    }
    SingletonComponent::OnDestroy();
}

std::function<void()> MobileAdsManager::OnFrameLoop(std::function<void()> effect)
{
    // The handler keeps a queue handle and its own copy of the effect, so it can be called again
    // for a repeated event.
    return [queue = _mainThread->Handle(), effect = std::move(effect)] { queue.Post(effect); };
}

void MobileAdsManager::SetMusicBaseVolume(double volume)
{
    const AdsServices& services = AdsServicesOf(*this);
    if (services.Audio != nullptr) {
        services.Audio->SetBaseVolume(engine::AudioGroup::Music, volume);
    }
    if (services.OnMusicBaseVolume) {
        services.OnMusicBaseVolume(volume);
    }
}

void MobileAdsManager::InitializeInterstitial()
{
    if (_interstitial) {
        _interstitial->Destroy();
        _interstitial.reset();
    }
    engine::AdNetwork& network = *AdsServicesOf(*this).Network;
    _interstitial = std::make_unique<engine::InterstitialAd>(network, std::string(BuildSettings::InterstitialUnitId));
    auto end = [this] {
        _interstitialStream.OnNext();
        if (std::exchange(_reloadInterstitialAtEnd, false)) {
            InitializeInterstitial();
        }
        SetMusicBaseVolume(1);
    };
    engine::FullScreenAdEvents events;
    events.Opened = OnFrameLoop([this] { SetMusicBaseVolume(0); });
    events.FailedToLoad = [handler = OnFrameLoop(end)](const std::string&) { handler(); };
    // Without this a loaded interstitial that cannot be shown would leave
    // ShowInterstitial, and the story behind it, waiting for ever.
    events.FailedToShow = [handler = OnFrameLoop(end)](const std::string&) { handler(); };
    events.Closed = OnFrameLoop(end);
    _interstitial->SetEvents(std::move(events));
    _interstitial->Load();
}

void MobileAdsManager::InitializeRewardAd()
{
    if (_rewarded) {
        _rewarded->Destroy();
        _rewarded.reset();
    }
    engine::AdNetwork& network = *AdsServicesOf(*this).Network;
    _rewarded = std::make_unique<engine::RewardedAd>(network, std::string(BuildSettings::RewardedUnitId));
    engine::FullScreenAdEvents events;
    events.FailedToLoad = [handler = OnFrameLoop([this] { _rewardStream.OnNext(false); })](const std::string&) {
        handler();
    };
    events.FailedToShow = [handler = OnFrameLoop([this] { _rewardStream.OnNext(false); })](const std::string&) {
        handler();
    };
    events.RewardEarned = OnFrameLoop([this] { _rewardStream.OnNext(true); });
    events.Opened = OnFrameLoop([this] { SetMusicBaseVolume(0); });
    events.Closed = OnFrameLoop([this] { CloseRewardAd().Forget(); });
    _rewarded->SetEvents(std::move(events));
    _rewarded->Load();
}

engine::Task<> MobileAdsManager::CloseRewardAd()
{
    SetMusicBaseVolume(1);
    // The next advertisement starts loading before the two-frame wait, so the delay holds back
    // just the result. Example: with the close handled in frame 10, false goes out in frame 12; a
    // reward handled in frame 11 has by then ended the wait in ShowRewardAd with true.
    InitializeRewardAd();
    co_await engine::DelayFrames(2);
    _rewardStream.OnNext(false);
}

void MobileAdsManager::RequestBanner()
{
    if (CheckAdDeleted()) {
        return;
    }
    _bannerView = std::make_unique<engine::BannerView>(*AdsServicesOf(*this).Network,
                                                       std::string(BuildSettings::BannerUnitId),
                                                       engine::AdSize::Banner, engine::AdPosition::Bottom);
    _bannerView->Load();
}

engine::Task<> MobileAdsManager::ShowInterstitial()
{
    if (!_interstitial || !_interstitial->IsLoaded()) {
        co_return;
    }
    _interstitial->Show();
    try {
        // Waiting after Show misses nothing, because the end events are posted to the queue and
        // emitted when it is next drained, not from inside Show.
        co_await engine::NextValue(_interstitialStream);
    } catch (const engine::OperationCanceled&) {
        // The caller went while the advertisement is on screen: the next one
        // is loaded when this one ends, or no interstitial would come again.
        _reloadInterstitialAtEnd = true;
        throw;
    }
    // Must follow the wait, because InitializeInterstitial destroys the advertisement that was
    // just shown.
    InitializeInterstitial();
}

engine::Task<bool> MobileAdsManager::ShowRewardAd()
{
    if (!_rewarded || !_rewarded->IsLoaded()) {
        co_return false;
    }
    _rewarded->Show();
    // The first value decides, so true can be returned while the advertisement is still open.
    // Reloading is left to CloseRewardAd.
    co_return co_await engine::NextValue(_rewardStream);
}

void MobileAdsManager::DeleteBanner()
{
    // Makes a call harmless when no banner was requested or it has already been deleted.
    if (!_bannerView) {
        return;
    }
    engine::Log::Info("Delete Banner");
    _bannerView->Destroy();
    _bannerView.reset();
}

MobileAdsManager& AddMobileAdsManager(engine::Scene& scene, bool displayAd)
{
    engine::GameObject& object = scene.CreateObject("MobileAdsManager");
    auto& manager = object.AddComponent<MobileAdsManager>();
    // Start reads displayAd, so it has to be set before the component starts.
    manager.displayAd = displayAd;
    return manager;
}

engine::HouseAd MakeHouseAd(const engine::Sprite* picture)
{
    engine::HouseAd ad;
    ad.Picture = picture;
    ad.Caption = "朧灯綺譚　次の物語も、どうぞお楽しみに";
    ad.Texts.Close = "閉じる";
    ad.Texts.Skip = "スキップ";
    ad.Texts.AdMark = "広告";
    ad.Texts.CountdownBefore = "あと";
    ad.Texts.CountdownAfter = "秒";
    ad.Texts.RewardEarned = "視聴完了";
    return ad;
}

}  // namespace oboro

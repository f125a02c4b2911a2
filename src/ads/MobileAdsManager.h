#pragma once
// The one place where the game talks to the advertising network.
//
// The manager keeps one interstitial (shown between chapters), one rewarded
// advertisement (watched on request in the ad-removal dialog) and, when
// displayAd is on, the banner. It persists across scenes from the scene
// that holds it to the end of the game.
//
// Threads. The network raises its events on its worker thread. Every
// handler here only posts the event's effect to the manager's main-thread
// queue, which is drained in the update stage; so the music volume, the two
// result streams and the reloads all happen on the frame-loop thread, at
// the latest in the frame after the event.
//
// Results. ShowRewardAd yields the first value on the reward stream after
// the show: true when the reward was earned, false for a failure or a close
// without reward. Closing always emits false, two frames after the close
// was handled, so a reward reported shortly after the close still arrives
// first. ShowInterstitial ends with the first end signal after the show: the
// close, a failure to show, or a failure to load.
//
// Ad removal. The saved AdSaveData count is read from storage on every
// IsDeletedAd; at AdDeleteCount no banner is requested and the chapter
// player asks for no interstitial. The manager never changes the count (the
// ad-removal dialog does).

#include <functional>
#include <memory>
#include <string_view>
#include <tuple>

#include "engine/advertising/AdNetwork.h"
#include "engine/advertising/MainThreadQueue.h"
#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "structure/SingletonComponent.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {

class MobileAdsManager : public SingletonComponent<MobileAdsManager> {
public:
    // The saved ad-removal record: rewarded advertisements watched to the end.
    struct AdSaveData {
        int count = 0;
        AdSaveData() = default;
        explicit AdSaveData(int count)
            : count(count)
        {
        }
        void Increment() { ++count; }
        static constexpr auto JsonFields = std::make_tuple(JsonField("count", &AdSaveData::count));
    };

    static constexpr std::string_view AdKey = SaveCatalogue::AdSaveKey;
    static constexpr int AdDeleteCount = SaveCatalogue::AdDeleteCount;

    // Scene setting: whether the banner is requested at start.
    bool displayAd = true;

    // Whether advertising is switched off for good; read from storage.
    bool IsDeletedAd() const { return CheckAdDeleted(); }
    engine::Task<> ShowInterstitial();
    engine::Task<bool> ShowRewardAd();
    void DeleteBanner();

    // The saved record, count 0 when there is none.
    static AdSaveData LoadSaveData();
    // The chapter player's question "is advertising switched off"; answers
    // from storage when no manager exists (the answer is the same).
    static std::function<bool()> IsDeletedAdQuery();

    const engine::BannerView* Banner() const { return _bannerView.get(); }

protected:
    bool PersistsAcrossScenes() const override { return true; }
    void Start() override;
    void OnDestroy() override;

private:
    static bool CheckAdDeleted();
    void RequestBanner();
    void InitializeInterstitial();
    void InitializeRewardAd();
    engine::Task<> CloseRewardAd();
    void SetMusicBaseVolume(double volume);
    // A handler for the network's worker thread: it posts `effect` to the
    // frame-loop thread and does nothing else.
    std::function<void()> OnFrameLoop(std::function<void()> effect);

    std::unique_ptr<engine::BannerView> _bannerView;
    std::unique_ptr<engine::RewardedAd> _rewarded;
    std::unique_ptr<engine::InterstitialAd> _interstitial;
    engine::Subject<bool> _rewardStream;
    engine::Subject<> _interstitialStream;
    std::unique_ptr<engine::MainThreadQueue> _mainThread;
    // A ShowInterstitial was cancelled while its advertisement was on screen.
    bool _reloadInterstitialAtEnd = false;
};

// Adds the object holding the manager to a scene (the start-up scene).
MobileAdsManager& AddMobileAdsManager(engine::Scene& scene, bool displayAd = true);

// The game's own advertisement for the network to show.
engine::HouseAd MakeHouseAd(const engine::Sprite* picture);

}  // namespace oboro

#pragma once
// What the advertising network draws: the full-screen advertisement and
// the banner strip.
//
// Both are objects of the persistent scene with a canvas of their own, so
// they stay above every scene and survive scene changes. The picture and
// caption of the house advertisement come from the game (HouseAd); the
// network adds only its own chrome: the close button, the reward countdown
// and the "Ad" mark.
//
// A full-screen advertisement blocks every tap below it. An interstitial
// offers its close button after a few seconds. A rewarded advertisement
// counts down; a "Skip" button is there from the start (closing early earns
// nothing), and when the countdown ends the view reports the reward and the
// button becomes "Close". Closing reports once, then destroys the object.
// The countdown and the close delay run on unscaled frame time and are
// bound to the view's object.

#include <functional>
#include <string>

#include "engine/core/Task.h"
#include "engine/scene/World.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"

namespace engine {

// The words of the network's chrome, in the game's language. The countdown
// is Before + seconds + After.
struct AdChromeTexts {
    std::string Close = "Close";
    std::string Skip = "Skip";
    std::string AdMark = "Ad";
    std::string CountdownBefore = "Reward in ";
    std::string CountdownAfter = " s";
    std::string RewardEarned = "Reward earned";
};

// The game's own advertisement, shown when the network fills a request.
struct HouseAd {
    const Sprite* Picture = nullptr;  // none: a plain panel of PanelColor
    std::string Caption;
    Color PanelColor{0.22f, 0.2f, 0.3f, 1};
    // When set and Picture is not, makes the picture when an advert is first
    // shown (so that nothing is decoded for it at start); may return null.
    std::function<const Sprite*()> LoadPicture;
    AdChromeTexts Texts;
};

enum class FullScreenAdKind { Interstitial, Rewarded };

struct FullScreenAdSetup {
    FullScreenAdKind Kind = FullScreenAdKind::Interstitial;
    HouseAd Ad;
    double CloseDelaySeconds = 3;
    double CountdownSeconds = 5;
    std::function<void()> OnRewardEarned;
    std::function<void()> OnClosed;
};

class FullScreenAdView : public Component {
public:
    // Above the fade scene and every dialog.
    static constexpr int SortOrder = 30000;

    explicit FullScreenAdView(FullScreenAdSetup setup)
        : _setup(std::move(setup))
    {
    }
    // Builds the view in the world's persistent scene and starts it.
    static FullScreenAdView& Create(World& world, FullScreenAdSetup setup);

    FullScreenAdKind Kind() const { return _setup.Kind; }
    Button& CloseButton() const { return *_closeButton; }
    bool IsCloseOffered() const;
    bool IsRewardEarned() const { return _rewardEarned; }
    RichTextLabel& Caption() const { return *_caption; }
    RichTextLabel& Countdown() const { return *_countdown; }
    // What the close button does; also the network's way to take it down.
    void Close(bool report = true);

private:
    void Build();
    Task<> Run();

    FullScreenAdSetup _setup;
    Button* _closeButton = nullptr;
    RichTextLabel* _closeLabel = nullptr;
    RichTextLabel* _caption = nullptr;
    RichTextLabel* _countdown = nullptr;
    Task<> _run;
    Disposable _clicks;
    bool _rewardEarned = false;
    bool _closed = false;
};

class BannerAdView : public Component {
public:
    static constexpr int SortOrder = 29000;
    // Canvas pixels of the reference canvas (1080 x 1920).
    static constexpr float Height = 168;

    static BannerAdView& Create(World& world, const HouseAd& ad);
    RectTransform& Strip() const { return *_strip; }
    void Remove();

private:
    RectTransform* _strip = nullptr;
};

}  // namespace engine

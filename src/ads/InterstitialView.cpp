#include "ads/InterstitialView.h"

#include "ads/MobileAdsManager.h"
#include "engine/core/Tween.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/GameContext.h"

namespace oboro {
namespace {
// Above the novel screen and its dialogs, below the fade scene.
constexpr int CurtainSortOrder = 900;
constexpr float WobbleDegrees = 10;
constexpr double WobbleHalfSwingSeconds = 0.2;
// Odd, so that the yoyo ends upright: 10 to 0, 0 to 10, 10 to 0, 0 to 10, 10 to 0. An even count
// would leave the caption tilted. The wobble lasts 5 x 0.2 = 1 s, which fits into the 2 s wait
// after it.
constexpr int WobbleHalfSwings = 5;
}  // namespace

InterstitialView& InterstitialView::Build(engine::GameObject& parent)
{
    engine::GameObject& canvasObject = parent.CreateChild("InterstitialCanvas");
    engine::RectTransform::Require(canvasObject).Stretch();
    canvasObject.AddComponent<engine::Canvas>().SetSortOrder(CurtainSortOrder);
    engine::GameObject& curtain = canvasObject.CreateChild("Curtain");
    engine::RectTransform::Require(curtain).Stretch();
    curtain.AddComponent<engine::Image>().SetColor({0, 0, 0, 1});

    engine::GameObject& text = canvasObject.CreateChild("AdText");
    auto& transform = engine::RectTransform::Require(text);
    transform.SetSizeDelta({900, 200});
    auto& label = text.AddComponent<engine::RichTextLabel>();
    engine::TextStyle style;
    style.DefaultSize = 64;
    style.Horizontal = engine::HorizontalAlignment::Center;
    style.Vertical = engine::VerticalAlignment::Middle;
    label.SetStyle(style);
    label.SetText("このあと、広告が流れます");

    auto& view = parent.AddComponent<InterstitialView>();
    view.interstitialCanvas = &canvasObject;
    view.adText = &text;
    return view;
}

void InterstitialView::Start() { ShowCurtain(false); }

void InterstitialView::ShowCurtain(bool shown)
{
    interstitialCanvas->SetActive(shown);
    if (!shown) {
        _curtainEntry.Leave();
    } else if (!_curtainEntry.IsOpen()) {
        _curtainEntry = DialogsOf(*this).Enter(CurtainName);
    }
}

engine::Task<> InterstitialView::Play(engine::CancellationToken token)
{
    adText->SetActive(false);
    co_await engine::Delay(1, token);
    ShowCurtain(true);
    co_await engine::Delay(2, token);
    adText->SetActive(true);
    engine::GameObject* text = adText;
    text->GetTransform().LocalRotation = {0, 0, WobbleDegrees};
    // Bound to the caption, so a scene unloaded mid-wobble takes the tween with it.
    engine::Tweens::FromTo<engine::Vector3>(
        [text, &loop = text->GetWorld().Loop()](const engine::Vector3& rotation) {
            text->GetTransform().LocalRotation = rotation;
            loop.RequestRedraw();
        },
        {0, 0, WobbleDegrees}, {0, 0, 0}, WobbleHalfSwingSeconds)
        .SetEase(engine::Ease::Linear)
        .SetLoops(WobbleHalfSwings, engine::LoopType::Yoyo)
        .SetTarget(text->GetLifetime().Token());
    co_await engine::Delay(2, token);
    // Not cancellable. Without a manager there is no advertisement to wait
    // for, exactly as when none is loaded.
    if (MobileAdsManager* manager = MobileAdsManager::TryI(*this)) {
        co_await manager->ShowInterstitial();
    }
    adText->SetActive(false);
    ShowCurtain(false);
}

}  // namespace oboro

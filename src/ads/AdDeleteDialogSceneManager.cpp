#include "ads/AdDeleteDialogSceneManager.h"

#include <exception>
#include <string>

#include "ads/AdsServices.h"
#include "ads/MobileAdsManager.h"
#include "novel/view/ViewSupport.h"
#include "engine/core/Log.h"
#include "structure/DialogFade.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {
constexpr engine::Color GreyedText{0.5f, 0.5f, 0.5f, 1};
constexpr int DialogSortOrder = 500;

// The count is not capped: a stored 7 reads "7 / 5".
std::string Progress(int count) { return std::to_string(count) + " / " + std::to_string(MobileAdsManager::AdDeleteCount); }
}  // namespace

engine::RichTextLabel* AdDeleteDialogSceneManager::ButtonLabel() const
{
    // Looks at direct children only; null means the button has no label, and the greying then
    // changes the button alone.
    for (const auto& child : deleteButton->Object().Children()) {
        if (auto* label = child->GetComponent<engine::RichTextLabel>()) {
            return label;
        }
    }
    return nullptr;
}

void AdDeleteDialogSceneManager::ApplyGreyedState()
{
    deleteButton->SetInteractable(false);
    if (engine::RichTextLabel* label = ButtonLabel()) {
        label->SetDefaultColor(GreyedText);
    }
}

void AdDeleteDialogSceneManager::SetProgressText(int count) { deleteCountText->SetText(Progress(count)); }

void AdDeleteDialogSceneManager::LoadSaveData()
{
    MobileAdsManager::AdSaveData data = MobileAdsManager::LoadSaveData();
    if (data.count >= MobileAdsManager::AdDeleteCount) {
        MobileAdsManager::I(*this).DeleteBanner();
        ApplyGreyedState();
    }
    SetProgressText(data.count);
}

engine::Task<> AdDeleteDialogSceneManager::ClickButton(AdDeleteDialogSceneManager* dialog,
                                                       engine::CancellationToken alive)
{
    // The world outlives the dialog, which may go while the advert shows.
    engine::World& world = dialog->Object().GetWorld();
    MobileAdsManager::AdSaveData data = MobileAdsManager::LoadSaveData();
    if (data.count >= MobileAdsManager::AdDeleteCount) {
        co_return;
    }
    if (!co_await MobileAdsManager::I(world).ShowRewardAd()) {
        co_return;
    }
    data.Increment();
    bool shown = !alive.IsCancellationRequested();
    if (data.count >= MobileAdsManager::AdDeleteCount) {
        MobileAdsManager::I(world).DeleteBanner();
        if (shown) {
            dialog->ApplyGreyedState();
        }
    }
    JsonClient::Save(MobileAdsManager::AdKey, data, true);
    if (shown) {
        dialog->SetProgressText(data.count);
    }
}

engine::Task<> AdDeleteDialogSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    LoadSaveData();
    deleteButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) {
            // Each click is its own task, which outlives the dialog if the
            // advertisement is still on when the dialog goes; a failure ends
            // that click and is logged by the unobserved-error handler.
            ClickButton(this, GetLifetime().Token()).Forget();
        })
        .AddTo(GetLifetime());
    _entry = DialogsOf(*this).Enter(std::string(SceneName));
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration);
    co_await WaitForClose(ServicesOf(*this), menuBackImages, _entry, ctx.Token());
    if (engine::AudioManager* audio = AdsServicesOf(*this).Audio) {
        try {
            audio->PlayEffect("SE/ClickNo", {});
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("AdDeleteDialog : ") + error.what());
        }
    }
    if (argument.OnFadeOut) {
        argument.OnFadeOut();
    }
    co_await DialogFade::Close(*this, *canvasGroup, argument.TransitionDuration);
}

void BuildAdDeleteDialogScene(engine::Scene& scene)
{
    engine::GameObject& root = scene.CreateObject("AdDeleteDialog");
    engine::RectTransform::Require(root).Stretch();
    root.AddComponent<engine::Canvas>().SetSortOrder(DialogSortOrder);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0);

    engine::GameObject& back = root.CreateChild("MenuBack");
    engine::RectTransform::Require(back).Stretch();
    auto& backImage = back.AddComponent<engine::Image>();
    backImage.SetColor({0, 0, 0, 0.6f});

    engine::GameObject& panel = root.CreateChild("Panel");
    auto& panelTransform = engine::RectTransform::Require(panel);
    panelTransform.SetSizeDelta({860, 900});
    // Opaque, as every panel: the title no longer shows through it.
    view::AddPanelImage(panel, view::Palette::Panel, engine::ClickReceiving::Receives);

    auto addLabel = [](engine::GameObject& parent, std::string name, std::string_view text, float size,
                       engine::Vector2 position, engine::Vector2 sizeDelta) -> engine::RichTextLabel& {
        engine::GameObject& object = parent.CreateChild(std::move(name));
        auto& transform = engine::RectTransform::Require(object);
        transform.SetAnchoredPosition(position);
        transform.SetSizeDelta(sizeDelta);
        auto& label = object.AddComponent<engine::RichTextLabel>();
        engine::TextStyle style;
        style.DefaultSize = size;
        style.Horizontal = engine::HorizontalAlignment::Center;
        style.Vertical = engine::VerticalAlignment::Middle;
        label.SetStyle(style);
        label.SetText(text);
        return label;
    };
    // Broken by the layout between phrases.
    addLabel(panel, "Explanation", "動画広告を最後まで5回ご覧いただくと、広告が表示されなくなります。", 44, {0, 300},
             {780, 200});
    auto& countText = addLabel(panel, "DeleteCountText", "0 / 5", 72, {0, 130}, {600, 120});

    auto addButton = [&](std::string name, std::string_view caption, engine::Vector2 position,
                         engine::Color color) -> engine::Button& {
        engine::GameObject& object = panel.CreateChild(std::move(name));
        auto& transform = engine::RectTransform::Require(object);
        transform.SetAnchoredPosition(position);
        transform.SetSizeDelta({560, 144});
        auto& image = object.AddComponent<engine::Image>();
        image.SetColor(color);
        image.SetFrameKind(engine::FrameKind::Button);
        auto& button = object.AddComponent<engine::Button>();
        addLabel(object, "Text", caption, 52, {0, 0}, {540, 120});
        return button;
    };
    auto& button = addButton("DeleteButton", "動画を見る", {0, -60}, {0.85f, 0.45f, 0.3f, 1});
    auto& close = addButton("Close", "閉じる", {0, -260}, {0.32f, 0.34f, 0.42f, 1});

    auto& manager = root.AddComponent<AdDeleteDialogSceneManager>();
    manager.canvasGroup = &group;
    manager.menuBackImages = {&backImage, close.Object().GetComponent<engine::Image>()};
    manager.deleteButton = &button;
    manager.deleteCountText = &countText;
}

}  // namespace oboro

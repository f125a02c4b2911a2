#include "engine/advertising/AdViews.h"

#include <cmath>

namespace engine {
namespace {

constexpr Color Curtain{0.02f, 0.02f, 0.04f, 0.96f};
constexpr Color ChromeColor{0.1f, 0.1f, 0.12f, 0.9f};

// The size is added to the span between the anchors: with equal anchors it is the size itself,
// with anchors at 0 and 1 it is the difference from the parent's.
RectTransform& Place(GameObject& object, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position,
                     Vector2 size)
{
    RectTransform& transform = RectTransform::Require(object);
    transform.SetAnchors(anchorMin, anchorMax);
    transform.SetPivot(pivot);
    transform.SetAnchoredPosition(position);
    transform.SetSizeDelta(size);
    return transform;
}

RichTextLabel& AddLabel(GameObject& parent, std::string name, std::string_view text, float size,
                        Vector2 anchorMin, Vector2 anchorMax, Vector2 position, Vector2 sizeDelta)
{
    GameObject& object = parent.CreateChild(std::move(name));
    Place(object, anchorMin, anchorMax, {0.5f, 0.5f}, position, sizeDelta);
    auto& label = object.AddComponent<RichTextLabel>();
    TextStyle style;
    style.DefaultSize = size;
    style.Horizontal = HorizontalAlignment::Center;
    style.Vertical = VerticalAlignment::Middle;
    label.SetStyle(style);
    label.SetText(text);
    return label;
}

}  // namespace

FullScreenAdView& FullScreenAdView::Create(World& world, FullScreenAdSetup setup)
{
    GameObject& root = world.PersistentScene().CreateObject("FullScreenAd");
    RectTransform::Require(root).Stretch();
    root.AddComponent<Canvas>().SetSortOrder(SortOrder);
    auto& view = root.AddComponent<FullScreenAdView>(std::move(setup));
    view.Build();
    // Kept in the view so that Close can cancel a wait or countdown still in progress.
    view._run = view.Run();
    return view;
}

void FullScreenAdView::Build()
{
    GameObject& root = Object();
    GameObject& curtain = root.CreateChild("Curtain");
    RectTransform::Require(curtain).Stretch();
    curtain.AddComponent<Image>().SetColor(Curtain);  // takes every tap meant for the game below

    GameObject& picture = root.CreateChild("Picture");
    Place(picture, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 160}, {900, 1100});
    auto& image = picture.AddComponent<Image>();
    image.SetReceivesClicks(ClickReceiving::Ignores);
    if (_setup.Ad.Picture != nullptr) {
        image.SetSprite(_setup.Ad.Picture);
    } else {
        image.SetColor(_setup.Ad.PanelColor);
    }
    _caption = &AddLabel(root, "Caption", _setup.Ad.Caption, 56, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -520}, {960, 200});
    _countdown = &AddLabel(root, "Countdown", "", 44, {0.5f, 1}, {0.5f, 1}, {0, -90}, {700, 90});
    AddLabel(root, "AdMark", _setup.Ad.Texts.AdMark, 36, {0, 1}, {0, 1}, {70, -90}, {100, 70});

    GameObject& close = root.CreateChild("CloseButton");
    Place(close, {1, 1}, {1, 1}, {1, 1}, {-30, -40}, {220, 110});
    auto& closeImage = close.AddComponent<Image>();
    closeImage.SetColor(ChromeColor);
    // In the game's button frame while a skin is up.
    closeImage.SetFrameKind(FrameKind::Button);
    _closeButton = &close.AddComponent<Button>();
    _closeLabel = &AddLabel(close, "Label", _setup.Ad.Texts.Close, 44, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    _clicks = _closeButton->OnClickAsObservable().Subscribe([this](const Unit&) { Close(); });
    if (_setup.Kind == FullScreenAdKind::Interstitial) {
        close.SetActive(false);
    } else {
        _closeLabel->SetText(_setup.Ad.Texts.Skip);
    }
}

bool FullScreenAdView::IsCloseOffered() const
{
    // _closed is tested first, so the button is not touched once Close has asked for the view's
    // destruction.
    return !_closed && _closeButton->Object().ActiveInHierarchy() && _closeButton->Interactable();
}

Task<> FullScreenAdView::Run()
{
    if (_setup.Kind == FullScreenAdKind::Interstitial) {
        co_await Delay(_setup.CloseDelaySeconds, {}, TimeKind::Unscaled);
        _closeButton->Object().SetActive(true);
        co_return;
    }
    double left = _setup.CountdownSeconds;
    while (left > 1e-9) {
        _countdown->SetText(_setup.Ad.Texts.CountdownBefore +
                            std::to_string(static_cast<int>(std::ceil(left - 1e-9))) + _setup.Ad.Texts.CountdownAfter);
        double step = left - std::floor(left - 1e-9);  // down to the next whole second
        co_await Delay(step, {}, TimeKind::Unscaled);
        left -= step;
    }
    _rewardEarned = true;
    _countdown->SetText(_setup.Ad.Texts.RewardEarned);
    _closeLabel->SetText(_setup.Ad.Texts.Close);
    if (_setup.OnRewardEarned) {
        _setup.OnRewardEarned();
    }
}

void FullScreenAdView::Close(bool report)
{
    if (_closed) {
        return;
    }
    _closed = true;
    _run.Cancel();
    // Moved out first because the setup belongs to the view being destroyed; the callback then
    // runs last, from a local. With report false it is dropped uncalled.
    auto onClosed = std::move(_setup.OnClosed);
    Object().GetWorld().Destroy(Object());
    if (report && onClosed) {
        onClosed();
    }
}

BannerAdView& BannerAdView::Create(World& world, const HouseAd& ad)
{
    GameObject& root = world.PersistentScene().CreateObject("BannerAd");
    RectTransform::Require(root).Stretch();
    root.AddComponent<Canvas>().SetSortOrder(SortOrder);
    auto& view = root.AddComponent<BannerAdView>();
    GameObject& strip = root.CreateChild("Strip");
    view._strip = &Place(strip, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, Height});
    // On a tall screen the banner sits in the band below the game.
    view._strip->SetPinnedToBottom(true);
    strip.AddComponent<Image>().SetColor(ad.PanelColor);
    if (ad.Picture != nullptr) {
        GameObject& picture = strip.CreateChild("Picture");
        Place(picture, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {16, 0}, {Height - 24, Height - 24});
        auto& image = picture.AddComponent<Image>();
        image.SetSprite(ad.Picture);
        image.SetReceivesClicks(ClickReceiving::Ignores);
    }
    AddLabel(strip, "Caption", ad.Caption, 44, {0, 0}, {1, 1}, {60, 0}, {-240, -20});
    AddLabel(strip, "AdMark", ad.Texts.AdMark, 30, {1, 1}, {1, 1}, {-50, -30}, {80, 50});
    return view;
}

void BannerAdView::Remove() { Object().GetWorld().Destroy(Object()); }

}  // namespace engine

#include "novel/view/CharacterView.h"

#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/UiTweens.h"
#include "novel/view/ViewSupport.h"

namespace oboro {

using namespace engine;

namespace {
// The 640 x 960 pictures at 1.5 times, their lower edge just below the text
// window, so no edge of the picture shows through it.
constexpr Vector2 PortraitSize{960, 1440};
constexpr Vector2 PortraitPosition{0, -80};
constexpr Color Opaque = Color::White();
constexpr Color Transparent{1, 1, 1, 0};
}  // namespace

void CharacterView::Awake()
{
    // The builder assigns `character` after creation; a scene that assigns
    // it differently hides it when it starts.
    if (character != nullptr) {
        character->SetEnabled(false);
    }
}

bool CharacterView::IsDisplay() const { return character != nullptr && character->Enabled(); }

const Sprite* CharacterView::LoadSprite(std::string_view imagePath, bool waits)
{
    if (sprites == nullptr) {
        return nullptr;
    }
    try {
        return waits ? &sprites->Load(imagePath) : &sprites->LoadWithoutWaiting(imagePath);
    } catch (const std::exception& error) {
        Log::Warning(std::string("CharacterView : ") + error.what());
        return nullptr;
    }
}

void CharacterView::SetCharacter(std::string_view imagePath)
{
    if (imagePath.empty()) {
        DisableCharacter();
        return;
    }
    std::uint64_t request = ++_switchRequest;
    if (sprites != nullptr && sprites->IsDecoding(imagePath)) {
        // The decode worker still has the picture: what is on stage stays
        // the few frames it needs (half a second at most), so that no frame
        // waits for it.
        _switchPending = true;
        SwitchWhenDecoded(LoadSprite(imagePath, false), request, _crossFades.Token()).Forget();
        return;
    }
    Show(LoadSprite(imagePath));
    SettleSwitch();
}

void CharacterView::AfterPendingSwitch(std::function<void()> action)
{
    if (!_switchPending) {
        action();
        return;
    }
    _afterSwitch.push_back(std::move(action));
}

void CharacterView::SettleSwitch()
{
    _switchPending = false;
    if (_afterSwitch.empty()) {
        return;
    }
    std::vector<std::function<void()>> actions = std::move(_afterSwitch);
    _afterSwitch.clear();
    for (const auto& action : actions) {
        action();
    }
}

void CharacterView::Show(const Sprite* sprite)
{
    character->SetSprite(sprite);
    character->SetEnabled(true);
    character->SetColor(Opaque);
}

Task<> CharacterView::AwaitDecoded(const Sprite* sprite, CancellationToken token)
{
    for (const double until = view::FrameSeconds(*this) + MaxSecondsAwaitingPicture;
         sprite != nullptr && sprite->Source != nullptr && sprite->Source->IsPending(*sprite) &&
         view::FrameSeconds(*this) < until;) {
        co_await DelayFrames(1, token);
    }
}

Task<> CharacterView::SwitchWhenDecoded(const Sprite* sprite, std::uint64_t request, CancellationToken token)
{
    co_await AwaitDecoded(sprite, token);
    if (request == _switchRequest) {
        Show(sprite);
        SettleSwitch();
    }
}

void CharacterView::DisableCharacter()
{
    ++_switchRequest;
    // Nobody is on stage: a cross-fade still running would otherwise put its
    // picture up later, under whoever comes on next.
    _crossFades.Cancel();
    _crossFades = CancellationSource();
    for (TweenHandle& tween : _fadeTweens) {
        tween.Kill();
    }
    _fadeTweens.clear();
    _fadePending = false;
    character->SetSprite(nullptr);
    character->SetEnabled(false);
    SettleSwitch();
}

float CharacterView::SettledAlpha() const
{
    bool fading = _fadePending ||
                  std::any_of(_fadeTweens.begin(), _fadeTweens.end(), [](const TweenHandle& t) { return t.IsActive(); });
    return fading && _settlingTo ? *_settlingTo : character->GetColor().A;
}

void CharacterView::KeepFade(TweenHandle tween)
{
    std::erase_if(_fadeTweens, [](const TweenHandle& handle) { return !handle.IsActive(); });
    _fadeTweens.push_back(std::move(tween));
    _fadePending = false;
}

void CharacterView::SetCharacter(std::string_view imagePath, float fadeinDuration, float fadeoutDuration)
{
    if (imagePath.empty()) {
        DisableCharacter();
        return;
    }
    ++_switchRequest;
    SettleSwitch();
    CrossFade(LoadSprite(imagePath, false), fadeinDuration, fadeoutDuration, _crossFades.Token()).Forget();
}

Task<> CharacterView::CrossFade(const Sprite* sprite, float fadeinDuration, float fadeoutDuration,
                                CancellationToken token)
{
    // The colour tweens are bound to the portrait, the waits to this view and
    // to the token DisableCharacter cancels.
    NoteFadeTo(Opaque.A);  // it ends on the new picture, opaque
    KeepFade(FadeColor(*character, Transparent, fadeoutDuration).SetEase(Ease::Linear));
    co_await Delay(fadeoutDuration, token);
    // The new picture goes up when it is there: a few frames later, at
    // most half a second, when the decode worker still has it (or has it
    // again, freed since it was asked for), so no frame waits for it.
    if (sprite != nullptr && sprites != nullptr && sprite->Texture == nullptr && !sprite->Path.empty()) {
        sprites->Prefetch(sprite->Path);
    }
    NoteFadeTo(Opaque.A);  // still to come while the picture is awaited
    co_await AwaitDecoded(sprite, token);
    character->SetSprite(sprite);
    KeepFade(FadeColor(*character, Opaque, fadeinDuration).SetEase(Ease::Linear));
    co_await Delay(fadeinDuration, token);
}

CharacterView& CharacterView::Build(GameObject& parent, const NovelViewServices& services)
{
    GameObject& portrait = view::AddCentred(parent, "Character", PortraitPosition, PortraitSize);
    auto& image = portrait.AddComponent<Image>();
    image.SetReceivesClicks(ClickReceiving::Ignores);
    auto& characterView = parent.AddComponent<CharacterView>();
    characterView.character = &image;
    characterView.sprites = services.Sprites;
    image.SetEnabled(false);
    return characterView;
}

}  // namespace oboro

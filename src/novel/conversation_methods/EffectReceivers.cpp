#include "novel/conversation_methods/EffectReceivers.h"

#include <algorithm>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/ui/UiTweens.h"
#include "novel/ScriptArguments.h"
#include "novel/view/CharacterView.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"

namespace oboro {
namespace {

float Seconds(std::string_view methodName, const std::vector<std::string>& args)
{
    return static_cast<float>(NumberAt(methodName, args, 0));
}

// Starts a detached effect; its failure is logged with the method it came from.
void RunDetached(engine::Task<> effect, std::string_view methodName)
{
    // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
    // captures would die with the lambda at the end of this statement. The name is copied because
    // the caller's view may end before the effect does.
    [](engine::Task<> task, std::string name) -> engine::Task<> {
        try {
            co_await task;
        } catch (const engine::OperationCanceled&) {
            throw;
        } catch (const std::exception& error) {
            engine::Log::Warning(name + " : " + error.what());
        }
    }(std::move(effect), std::string(methodName))
        .Forget();
}

constexpr engine::Color OpaqueWhite{1, 1, 1, 1};
constexpr engine::Color ClearWhite{1, 1, 1, 0};

}  // namespace

engine::Task<> CharacterFader::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    if (methodName == "CharacterFadeIn") {
        RunDetached(CharacterFadeIn(Seconds(methodName, args)), methodName);
    } else if (methodName == "CharacterFadeOut") {
        RunDetached(CharacterFadeOut(Seconds(methodName, args)), methodName);
    }
    return CompletedTask();
}

engine::Task<> CharacterFader::CharacterFadeIn(float transitionDuration)
{
    return Fade(ClearWhite, OpaqueWhite, transitionDuration);
}

engine::Task<> CharacterFader::CharacterFadeOut(float transitionDuration)
{
    return Fade(OpaqueWhite, ClearWhite, transitionDuration);
}

engine::Task<> CharacterFader::Fade(engine::Color from, engine::Color to, float duration)
{
    if (image == nullptr) {
        throw std::logic_error("CharacterFader has no portrait");
    }
    auto start = [target = engine::Ref<engine::Image>(image), view = engine::Ref<CharacterView>(portrait), from, to,
                  duration] {
        if (engine::Image* picture = target.Get()) {
            picture->SetColor(from);
            engine::TweenHandle fade = engine::FadeColor(*picture, to, duration);  // bound to the portrait
            if (CharacterView* shown = view.Get()) {
                shown->KeepFade(std::move(fade));
            }
        }
    };
    if (portrait != nullptr) {
        portrait->NoteFadeTo(to.A);
        portrait->AfterPendingSwitch(std::move(start));
    } else {
        start();
    }
    co_await engine::Delay(duration);
}

engine::Task<> CharacterMover::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    if (methodName == "CharacterMoveUp") {
        RunDetached(CharacterMoveUp(Seconds(methodName, args)), methodName);
    } else if (methodName == "CharacterMoveDown") {
        RunDetached(CharacterMoveDown(Seconds(methodName, args)), methodName);
    }
    return CompletedTask();
}

engine::Task<> CharacterMover::CharacterMoveUp(float duration) { return Hop(Height, duration); }
engine::Task<> CharacterMover::CharacterMoveDown(float duration) { return Hop(-Height, duration); }

// Spends half the duration on the way out and half on the way back: from y 100 with offset 50 and
// 0.4 seconds, the target is 150 for the first 0.2 seconds and 100 for the rest.
engine::Task<> CharacterMover::Hop(float offset, float duration)
{
    if (image == nullptr) {
        throw std::logic_error("CharacterMover has no portrait");
    }
    auto& transform = engine::RectTransform::Require(image->Object());
    engine::Vector2 base = transform.AnchoredPosition();
    float half = duration * 0.5f;
    // The tweens are bound to the portrait, the waits to this receiver.
    engine::MoveAnchored(transform, {base.X, base.Y + offset}, half).LinkTo(GetLifetime().Token());
    co_await engine::Delay(half);
    // Returns to the starting y but reads x afresh, so a sideways move made during the first half
    // is not undone.
    engine::MoveAnchored(transform, {transform.AnchoredPosition().X, base.Y}, half).LinkTo(GetLifetime().Token());
    co_await engine::Delay(half);
}

engine::Task<> FadeBGM::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    if (methodName == "FadeInBGM") {
        // Read before the null check, so a bad argument is still a script error when there is no
        // audio.
        float seconds = Seconds(methodName, args);
        if (audio != nullptr) {
            audio->FadeInMusic(seconds);
        }
    } else if (methodName == "FadeOutBGM") {
        float seconds = Seconds(methodName, args);
        if (audio != nullptr) {
            audio->FadeOutMusic(seconds);
        }
    }
    return CompletedTask();
}

engine::Task<> FlagSaver::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    if (methodName == "SetFlagTrue") {
        EncryptedPreferences::SetInt(ArgumentAt(methodName, args, 0), 1);
    } else if (methodName == "SetFlagFalse") {
        EncryptedPreferences::SetInt(ArgumentAt(methodName, args, 0), 0);
    }
    return CompletedTask();
}

engine::GameObject* ItemDisplay::FirstShown() const
{
    if (itemDisplayParent == nullptr) {
        return nullptr;
    }
    for (const auto& child : itemDisplayParent->Children()) {
        if (!child->IsDestroyed()) {
            return child.get();
        }
    }
    return nullptr;
}

void ItemDisplay::Init()
{
    if (engine::GameObject* shown = FirstShown()) {
        Object().GetWorld().Destroy(*shown);
    }
}

engine::Task<> ItemDisplay::OnReceive(std::string_view methodName, const std::vector<std::string>& args)
{
    // Pictures are put up and taken down at once, so a missing picture is a
    // script error of this line.
    if (methodName == "ItemDisplay") {
        ShowPicture(ArgumentAt(methodName, args, 0));
    } else if (methodName == "ItemUnDisplay") {
        RemovePicture();
    } else if (methodName == "ItemGet") {
        ItemManager::SetItem(ArgumentAt(methodName, args, 0));
    } else if (methodName == "ItemDelete") {
        ItemManager::DeleteItem(ArgumentAt(methodName, args, 0));
    }
    return CompletedTask();
}

void ItemDisplay::ShowPicture(std::string_view path)
{
    if (itemDisplayParent == nullptr || templates == nullptr) {
        throw std::logic_error("ItemDisplay has no picture holder or templates");
    }
    const engine::ObjectTemplate& picture = templates->Load(path);
    engine::GameObject& shown = Object().GetWorld().Instantiate(picture, *itemDisplayParent);
    // Only pictures still on show keep their entry (an address can be reused).
    std::erase_if(_paths, [&](const auto& entry) {
        const auto& children = itemDisplayParent->Children();
        // The new picture may have the address of one already freed. That old entry must go before
        // the new one is added, because ShownPictures stops at the first match and would report
        // the old path.
        return entry.first == &shown || std::none_of(children.begin(), children.end(), [&](const auto& child) {
                   return child.get() == entry.first && !child->IsDestroyed();
               });
    });
    _paths.emplace_back(&shown, std::string(path));
}

std::vector<std::string> ItemDisplay::ShownPictures() const
{
    std::vector<std::string> paths;
    if (itemDisplayParent == nullptr) {
        return paths;
    }
    for (const auto& child : itemDisplayParent->Children()) {
        if (child->IsDestroyed()) {
            continue;
        }
        for (const auto& [picture, path] : _paths) {
            if (picture == child.get()) {
                paths.push_back(path);
                break;
            }
        }
    }
    return paths;
}

void ItemDisplay::ShowOnly(const std::vector<std::string>& paths)
{
    // Order and repeats count here: A, B against B, A rebuilds everything, while an equal list
    // leaves the present objects untouched.
    if (ShownPictures() == paths) {
        return;
    }
    // Ends only because FirstShown passes over a child once Destroy has marked it as destroyed.
    while (engine::GameObject* shown = FirstShown()) {
        Object().GetWorld().Destroy(*shown);
    }
    _paths.clear();
    for (const std::string& path : paths) {
        ShowPicture(path);
    }
}

void ItemDisplay::RemovePicture()
{
    engine::GameObject* shown = FirstShown();
    if (shown == nullptr) {
        throw std::runtime_error("no item picture is shown");
    }
    // The entry in _paths stays behind. ShownPictures walks the live children and so passes it
    // over, and the next ShowPicture drops it.
    Object().GetWorld().Destroy(*shown);
}

engine::Task<> ItemDisplay::Display(std::string path)
{
    ShowPicture(path);
    co_return;
}

engine::Task<> ItemDisplay::UnDisplay()
{
    RemovePicture();
    co_return;
}

void Shaker::Start()
{
    // Taken once instead of at each shake, so a shake begun during another does not mistake a
    // jittered position for the rest place.
    if (shakeObject != nullptr) {
        originPosition = engine::RectTransform::Require(*shakeObject).AnchoredPosition();
        originRotation = shakeObject->GetTransform().LocalRotation;
    }
}

engine::Task<> Shaker::OnReceive(std::string_view methodName, const std::vector<std::string>&)
{
    if (methodName == "Shake") {
        RunDetached(Shake(), methodName);
    }
    return CompletedTask();
}

engine::Task<> Shaker::Shake()
{
    if (shakeObject == nullptr) {
        throw std::logic_error("Shaker has nothing to shake");
    }
    // The stage belongs to the same scene as this receiver, so this
    // coroutine (bound to the receiver) never outlives it.
    auto& transform = engine::RectTransform::Require(*shakeObject);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Without this fallback a decay of zero or less would never bring the amplitude down and the
    // loop would not end.
    float decay = shakeDecay > 0 ? shakeDecay : 1;
    // Intensity 20 and decay 1 give the amplitudes 20, 19 and so on down to 1, which is 20 frames.
    // An intensity of zero or less goes straight to the reset below.
    for (float amplitude = shakeIntensity; amplitude > 0; amplitude -= decay) {
        engine::Vector2 jitter;
        float depth = 0;
        // Draws points in a cube until one lies within the unit sphere, so the offset never
        // exceeds the amplitude. For example (0.9, 0.6, 0) gives 1.17 and is drawn again. The
        // depth only takes part in this test and does not move the stage.
        do {
            jitter = {unit(_random), unit(_random)};
            depth = unit(_random);
        } while (jitter.X * jitter.X + jitter.Y * jitter.Y + depth * depth > 1);
        transform.SetAnchoredPosition({originPosition.X + jitter.X * amplitude, originPosition.Y + jitter.Y * amplitude});
        co_await engine::Yield();
    }
    // The last frame of the loop still left an offset, so the rest place has to be set explicitly.
    transform.SetAnchoredPosition(originPosition);
    shakeObject->GetTransform().LocalRotation = originRotation;
}

}  // namespace oboro

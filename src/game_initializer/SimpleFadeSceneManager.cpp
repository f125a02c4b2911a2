#include "game_initializer/SimpleFadeSceneManager.h"

#include "engine/ui/UiTweens.h"

namespace oboro {
namespace {
constexpr engine::Color TransparentBlack{0, 0, 0, 0};
constexpr engine::Color OpaqueBlack{0, 0, 0, 1};
}  // namespace

void SimpleFadeSceneManager::Build(engine::Scene& scene)
{
    engine::GameObject& root = scene.CreateObject("SimpleFade");
    engine::RectTransform::Require(root).Stretch();
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.SetSortOrder(SortOrder);
    // A full-screen fade: the interface under it goes while it is up.
    canvas.SetRole(engine::CanvasRole::Cover);
    engine::GameObject& cover = root.CreateChild("Image");
    engine::RectTransform::Require(cover).Stretch();
    auto& image = cover.AddComponent<engine::Image>();
    image.SetColor(TransparentBlack);
    // While it darkens and holds, the cover takes every tap, so nothing
    // underneath (the title's buttons during the hand-over) can be pressed;
    // once it starts to clear, taps reach the new screen.
    image.SetReceivesClicks(engine::ClickReceiving::Receives);
    root.AddComponent<SimpleFadeSceneManager>().image = &image;
}

void SimpleFadeSceneManager::Start() { image->SetColor(TransparentBlack); }

engine::Task<> SimpleFadeSceneManager::Procedure(Argument argument, engine::CancellationSource)
{
    co_await FadeIn(argument.TransitionDuration);
    co_await engine::Delay(argument.Duration);
    image->SetReceivesClicks(engine::ClickReceiving::Ignores);
    engine::FadeColor(*image, TransparentBlack, argument.TransitionDuration);
    co_await engine::Delay(argument.TransitionDuration);
}

engine::Task<> SimpleFadeSceneManager::FadeIn(float transitionDuration)
{
    image->SetColor(TransparentBlack);
    engine::FadeColor(*image, OpaqueBlack, transitionDuration);
    co_await engine::Delay(transitionDuration);
}

engine::Task<> SimpleFadeSceneManager::FadeOut(float transitionDuration)
{
    image->SetColor(OpaqueBlack);
    engine::FadeColor(*image, TransparentBlack, transitionDuration);
    co_await engine::Delay(transitionDuration);
}

}  // namespace oboro

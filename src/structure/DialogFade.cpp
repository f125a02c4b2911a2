/*
 * Fades a dialog's canvas group and waits for a backdrop tap; Open and Close share one coroutine
 * and differ only in the direction of the alpha, 0 to 1 or 1 to 0.
 */
#include "structure/DialogFade.h"

#include "engine/core/Stream.h"
#include "engine/ui/UiTweens.h"

namespace oboro::DialogFade {
namespace {

engine::Task<> Fade(engine::Component& controller, engine::CanvasGroup& group, float from, float to, float duration,
                    engine::CancellationToken token)
{
    // Applied at once, so the group does not show its previous alpha until the tween's first step.
    group.SetAlpha(from);
    engine::FadeAlpha(group, to, duration)
        .SetEase(engine::Ease::Linear)
        .LinkTo(controller.Object().GetLifetime().Token());
    // The token ends this wait only; the tween is linked to the lifetime of the controller's
    // object instead.
    co_await engine::Delay(duration, std::move(token));
}

}  // namespace

engine::Task<> Open(engine::Component& controller, engine::CanvasGroup& group, float duration,
                    engine::CancellationToken token)
{
    return Fade(controller, group, 0, 1, duration, std::move(token));
}

engine::Task<> Close(engine::Component& controller, engine::CanvasGroup& group, float duration,
                     engine::CancellationToken token)
{
    return Fade(controller, group, 1, 0, duration, std::move(token));
}

engine::Task<> WaitForBackdrop(const std::vector<engine::Image*>& images, engine::CancellationToken token)
{
    std::vector<engine::Task<engine::Unit>> clicks;
    clicks.reserve(images.size());
    for (engine::Image* image : images) {
        clicks.push_back(engine::FirstAsync(image->OnPointerClickAsObservable(), token));
    }
    co_await engine::WhenAny(clicks);
}

}  // namespace oboro::DialogFade

/*
 * Two components that, on Start, set endless back-and-forth tweens on another component of their
 * object: a label's character colours or a light's intensity. Without that component they do
 * nothing. The tweens are linked to the object's lifetime, so they end with it.
 */
#include "effects/VisualEffects.h"

#include <random>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTweens.h"
#include "engine/ui/Widgets.h"

namespace oboro {

using namespace engine;

namespace {
constexpr double BlinkSeconds = 0.5;
constexpr double DelayFrom = 3.0;
constexpr double DelayTo = 10.0;
constexpr double DelayExtra = 1.0;
}  // namespace

void TextAlphaNoise::Start()
{
    auto* label = GetComponent<RichTextLabel>();
    if (label == nullptr) {
        return;
    }
    // A generator of its own, freshly seeded, so the blinking never
    // disturbs the random sequence anything else draws from.
    std::mt19937 generator(std::random_device{}());
    std::uniform_real_distribution<double> delay(DelayFrom, DelayTo);
    CharacterColorAnimator animator(*label);
    std::size_t count = animator.CharacterCount();
    _delays.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // The draw from 3 to 10 plus 1 gives each character its own delay of 4 to 11 seconds, so
        // the blinks fall out of step.
        double d = delay(generator) + DelayExtra;
        _delays.push_back(d);
        Sequence blink;
        blink.Append(animator.TweenColor(i, {1, 1, 1, 0}, BlinkSeconds).SetDelay(d))
            .SetLoops(-1, LoopType::Yoyo)
            .LinkTo(Object().GetLifetime().Token());
    }
}

void LightIntensityFluctuater::Start()
{
    auto* light = GetComponent<Light2D>();
    if (light == nullptr) {
        return;
    }
    // Set first, because the tween takes the current intensity as its starting end.
    light->SetIntensity(intensityStartValue);
    LightIntensity(*light, intensityEndValue, intensityDuration)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Yoyo)
        .LinkTo(Object().GetLifetime().Token());
}

}  // namespace oboro

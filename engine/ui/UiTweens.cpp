/*
 * Builds tweens for interface components by pairing a lambda that reads a property with one that
 * writes it back. The lambdas hold the component by reference, so a new helper must also pass the
 * component's lifetime token to SetTarget. Shake and TypeCharacters instead run a plain number
 * between fixed ends and derive the written value from it. Helpers that write the same property of
 * one object overwrite one another while they overlap.
 */
#include "engine/ui/UiTweens.h"

#include <cmath>

namespace engine {

TweenHandle FadeAlpha(CanvasGroup& group, float to, double duration)
{
    return Tweens::To([&group] { return group.Alpha(); }, [&group](const float& alpha) { group.SetAlpha(alpha); },
                      to, duration)
        .SetTarget(group.GetLifetime().Token());
}

TweenHandle FadeColor(Image& image, Color to, double duration)
{
    // Writes the whole colour, alpha included, so an overlapping FadeImageAlpha on the same image
    // competes with it.
    return Tweens::To([&image] { return image.GetColor(); }, [&image](const Color& color) { image.SetColor(color); },
                      to, duration)
        .SetTarget(image.GetLifetime().Token());
}

TweenHandle FadeImageAlpha(Image& image, float to, double duration)
{
    return Tweens::To([&image] { return image.GetColor().A; },
                      [&image](const float& alpha) {
                          // The colour is read again at each step and only its alpha replaced, so
                          // a red, green or blue set by other code during the fade survives.
                          Color color = image.GetColor();
                          color.A = alpha;
                          image.SetColor(color);
                      },
                      to, duration)
        .SetTarget(image.GetLifetime().Token());
}

TweenHandle MoveAnchored(RectTransform& transform, Vector2 to, double duration)
{
    return Tweens::To([&transform] { return transform.AnchoredPosition(); },
                      [&transform](const Vector2& position) { transform.SetAnchoredPosition(position); }, to, duration)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle MoveAnchoredX(RectTransform& transform, float to, double duration)
{
    return Tweens::To([&transform] { return transform.AnchoredPosition().X; },
                      [&transform](const float& x) {
                          // Y is read at each step, not saved at the start, so other code can move
                          // the object vertically meanwhile.
                          transform.SetAnchoredPosition({x, transform.AnchoredPosition().Y});
                      },
                      to, duration)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle Scale(RectTransform& transform, Vector2 to, double duration)
{
    return Tweens::To([&transform] { return transform.LocalScale(); },
                      [&transform](const Vector2& scale) { transform.SetLocalScale(scale); }, to, duration)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle Rotate(RectTransform& transform, float toDegrees, double duration)
{
    return Tweens::To([&transform] { return transform.LocalRotation(); },
                      [&transform](const float& degrees) { transform.SetLocalRotation(degrees); }, toDegrees,
                      duration)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle MoveLocal(RectTransform& transform, Vector2 to, double duration)
{
    return Tweens::To([&transform] { return transform.LocalPosition(); },
                      [&transform](const Vector2& offset) { transform.SetLocalPosition(offset); }, to, duration)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle Shake(RectTransform& transform, Vector2 strength, double duration, int swings)
{
    // The offset swings `swings` times each way, dying away linearly, about
    // the offset the object had when the shake was made.
    Vector2 origin = transform.LocalPosition();
    // Progress must run linearly: another ease would stretch some swings and squeeze others.
    return Tweens::FromTo<float>(
               [&transform, origin, strength, swings](const float& progress) {
                   // With 6 swings, progress 1/24 gives sin(pi/2) = 1 times 23/24, about 0.96 of
                   // the strength. At progress 1 the second factor is 0, so the last step lands on
                   // the origin.
                   float wave = std::sin(progress * static_cast<float>(swings) * 2 * 3.14159265f) * (1 - progress);
                   transform.SetLocalPosition(origin + strength * wave);
               },
               0.0f, 1.0f, duration)
        .SetEase(Ease::Linear)
        .SetTarget(transform.GetLifetime().Token());
}

TweenHandle LightIntensity(Light2D& light, float to, double duration)
{
    return Tweens::To([&light] { return light.Intensity(); },
                      [&light](const float& intensity) { light.SetIntensity(intensity); }, to, duration)
        .SetTarget(light.GetLifetime().Token());
}

TweenHandle TextColor(RichTextLabel& label, Color to, double duration)
{
    return Tweens::To([&label] { return label.Style().DefaultColor; },
                      [&label](const Color& color) { label.SetDefaultColor(color); }, to, duration)
        .SetTarget(label.GetLifetime().Token());
}

TweenHandle TypeCharacters(RichTextLabel& label, double duration)
{
    // Counted at the call, so text set afterwards doesn't change the end value. The duration
    // covers the whole text: 7 characters in 1 s show 3 at half time, as 3.5 is floored.
    float total = static_cast<float>(label.CharacterCount());
    return Tweens::FromTo<float>(
               [&label](const float& shown) {
                   // The small addition keeps a value such as 2.99999, left under a whole number
                   // by float rounding, from showing one character too few.
                   label.SetVisibleCharacters(static_cast<std::size_t>(std::floor(shown + 1e-4f)));
               },
               0.0f, total, duration)
        .SetEase(Ease::Linear)
        .SetTarget(label.GetLifetime().Token());
}

}  // namespace engine

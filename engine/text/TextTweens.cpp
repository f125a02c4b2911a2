/*
 * Builds two kinds of tween and hands them to Tweens::Add. Typing turns eased progress into a
 * count of visible characters and passes the matching markup prefix to a setter. Colouring reads
 * and writes one character through a label interface, and the label's token ends the tween.
 */
#include "engine/text/TextTweens.h"

#include <cmath>

#include "engine/text/RichTextMarkup.h"

namespace engine {

// -- Typing ------------------------------------------------------------------

TypingTween::TypingTween(std::function<void(std::string_view)> setter, std::string text)
    : _setter(std::move(setter))
    , _text(std::move(text))
    , _total(VisibleCharacterCount(_text))
{
}

void TypingTween::EvaluateLoop(double loopTime)
{
    float progress = EasedProgress(loopTime);
    // The small addition keeps rounding from losing a character: 1.99999 becomes 2.00009 and
    // floors to 2, not 1. An ease that overshoots 1 is capped at the total below.
    auto count = static_cast<std::size_t>(std::floor(progress * static_cast<float>(_total) + 1e-4f));
    if (count > _total) {
        count = _total;
    }
    // _shown starts at the largest size_t, so the first evaluation calls the setter even for zero
    // characters.
    if (count != _shown) {
        _shown = count;
        _setter(MarkupPrefix(_text, count));
    }
}

// -- Per-character colours ---------------------------------------------------

TweenHandle CharacterColorAnimator::TweenColor(std::size_t index, Color to, double duration)
{
    // The tween is killed with the label (its target token), so the raw
    // pointer below is never used after the label is gone.
    CharacterColors* target = _target.Get();
    auto tween = std::make_shared<ValueTween<Color>>(
        [target, index] {
            return target != nullptr && index < target->CharacterCount() ? target->GetCharacterColor(index)
                                                                           : Color::White();
        },
        [target, index](const Color& color) {
            // The index is tested at each write, so a character that no longer exists is skipped.
            if (target != nullptr && index < target->CharacterCount()) {
                target->SetCharacterColor(index, color);
            }
        },
        to);
    tween->Duration = duration;
    tween->TargetToken(_target.Token());
    return Tweens::Add(std::move(tween));
}

namespace Tweens {

TweenHandle TypeText(std::function<void(std::string_view)> setter, std::string text, double duration)
{
    auto tween = std::make_shared<TypingTween>(std::move(setter), std::move(text));
    tween->Duration = duration;
    return Add(std::move(tween));
}

}  // namespace Tweens
}  // namespace engine

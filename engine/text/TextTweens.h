#pragma once
// Tweens of text: typing rich text, and per-character colours.
//
// Tweens::TypeText reveals a markup text character by character, handing the
// setter the shortest prefix that holds the first N visible characters and
// never ends inside a tag (RichTextMarkup.h), so a half-typed line never
// shows a broken "<col". It counts visible characters like the label does,
// newlines included.
//
// CharacterColors is what a label offers for colouring its characters one by
// one (RichTextLabel implements it); CharacterColorAnimator tweens one
// character's colour and targets the label's lifetime, so the tween dies with
// the label. Both follow the tween rules of engine/core/Tween.h.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Tween.h"

namespace engine {

class TypingTween : public TweenBase {
public:
    TypingTween(std::function<void(std::string_view)> setter, std::string text);
    std::size_t VisibleCount() const { return _shown; }

protected:
    void EvaluateLoop(double loopTime) override;

private:
    std::function<void(std::string_view)> _setter;
    std::string _text;
    std::size_t _total;
    std::size_t _shown = static_cast<std::size_t>(-1);
};

// What a per-character colour animator drives: a label's characters.
class CharacterColors {
public:
    virtual ~CharacterColors() = default;
    virtual std::size_t CharacterCount() const = 0;
    virtual Color GetCharacterColor(std::size_t index) const = 0;
    virtual void SetCharacterColor(std::size_t index, Color color) = 0;
    // Cancelled when the label is destroyed.
    virtual CancellationToken CharacterColorsToken() const = 0;
};

class CharacterColorAnimator {
public:
    explicit CharacterColorAnimator(CharacterColors& target)
        : _target(&target, target.CharacterColorsToken())
    {
    }
    // 0 once the label is gone.
    std::size_t CharacterCount() const { return _target ? _target->CharacterCount() : 0; }
    TweenHandle TweenColor(std::size_t index, Color to, double duration);

private:
    Ref<CharacterColors> _target;
};

namespace Tweens {
TweenHandle TypeText(std::function<void(std::string_view)> setter, std::string text, double duration);
}  // namespace Tweens

}  // namespace engine

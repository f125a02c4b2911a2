#pragma once
// The portrait of the character on stage: one picture, switched at once or
// cross-faded through transparency, hidden when nobody is on stage. A
// switch to a picture the decode worker still has keeps the old one up the
// few frames it needs (half a second at most; a later change wins).
//
// The cross-fade runs by itself (nothing to await). Its colour tweens are
// bound to the portrait image and its waits to the view, so a fade that is
// still running when the scene unloads ends there and writes nothing. A
// second call while one runs does not stop it: the tweens overlap and the
// delayed picture change still happens, as the story expects. A fade never
// shows a hidden portrait, and hiding the portrait ends every cross-fade
// that still runs, so none swaps its picture in after it. A portrait fade
// asked for on the line of a held-back switch starts with the new picture
// (AfterPendingSwitch), so it never fades the old one nor lets the new one
// flash up opaque.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <vector>

#include "engine/core/Task.h"
#include "engine/core/Tween.h"
#include "engine/ui/Widgets.h"
#include "novel/view/NovelViewServices.h"

namespace engine {
class SpriteCache;
}

namespace oboro {

class CharacterView : public engine::Component {
public:
    // Scene settings.
    engine::Image* character = nullptr;
    // Where pictures come from (null: none, the portrait shows as a plain area).
    engine::SpriteCache* sprites = nullptr;

    bool IsDisplay() const;
    void SetCharacter(std::string_view imagePath);
    void SetCharacter(std::string_view imagePath, float fadeinDuration, float fadeoutDuration);
    void DisableCharacter();
    // Runs `action` once the portrait shows the picture last asked for: at
    // once, or right after a switch held back for the decode worker (in the
    // frame it happens, before that frame is drawn), or when such a switch is
    // given up (hidden, or a cross-fade asked for). A fade effect of the
    // same line starts this way, on the new picture rather than the old one.
    void AfterPendingSwitch(std::function<void()> action);
    // The portrait's opacity once the fades asked for so far have ended:
    // what a line's reading state keeps, so a save made while a fade runs
    // (or waits for its picture) comes back settled, not half faded.
    float SettledAlpha() const;
    // A fade of the portrait to `alpha` was asked for and has not started
    // (the fade effects; a cross-fade).
    void NoteFadeTo(float alpha)
    {
        _settlingTo = alpha;
        _fadePending = true;
    }
    // A fade of the portrait's colour has started: kept until it ends, or
    // until the portrait is hidden.
    void KeepFade(engine::TweenHandle tween);

    // Builds the portrait (a 960 x 1440 picture standing on the text window)
    // under `parent`, normally the novel view's StageFront(), and the view.
    static CharacterView& Build(engine::GameObject& parent, const NovelViewServices& services);

protected:
    void Awake() override;

private:
    std::optional<float> _settlingTo;
    bool _fadePending = false;
    // `waits`: for the decode worker, if it is decoding the picture (else
    // the sprite may come without its texture, pending).
    const engine::Sprite* LoadSprite(std::string_view imagePath, bool waits = true);
    // The longest a cross-fade holds the new picture back for it (seconds of
    // frame time, however many frames the device draws in them).
    static constexpr double MaxSecondsAwaitingPicture = 0.5;
    void Show(const engine::Sprite* sprite);
    // Waits while the decode worker still has the picture, half a second at most.
    engine::Task<> AwaitDecoded(const engine::Sprite* sprite, engine::CancellationToken token);
    // Shows the picture once the decode worker is done with it (half a
    // second at most), unless another change was asked for meanwhile.
    engine::Task<> SwitchWhenDecoded(const engine::Sprite* sprite, std::uint64_t request,
                                     engine::CancellationToken token);
    engine::Task<> CrossFade(const engine::Sprite* sprite, float fadeinDuration, float fadeoutDuration,
                             engine::CancellationToken token);

    // Cancelled by DisableCharacter: the cross-fades and their tweens.
    engine::CancellationSource _crossFades;
    // Counts the changes asked for: a switch held for the decode worker
    // happens only if none came after it.
    std::uint64_t _switchRequest = 0;
    std::vector<engine::TweenHandle> _fadeTweens;
    // A switch held back for the decode worker, and what waits for it.
    bool _switchPending = false;
    std::vector<std::function<void()>> _afterSwitch;
    void SettleSwitch();
};

}  // namespace oboro

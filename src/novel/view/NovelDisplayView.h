#pragma once
// The main view of the novel screen: the background and its black cover,
// the name plate, the text window in which a line types itself out, the
// tap-to-continue indicator and the skip, auto and backlog buttons.
//
// SetText decides how long a line stays: its task completes when the reader
// has read the line, which is the tap in normal mode, two seconds after the
// text is complete in auto mode, and at once in skip mode (or for
// "Disable", which hides the window). A tap while the text types shows it
// whole; the advancing tap of normal mode plays "SE/Click14".
//
// Background changes may overlap (a fading change followed quickly by
// another, as in skip mode). The latest request wins: an older change that
// is still fading out gives up when a newer one starts, and every change
// destroys only the background it replaced, never one a later change put
// up. InitBackground (a new chapter run) stops a change still fading out.
// The cover's tweens are bound to the cover, so none outlives the view.
//
// Besides taps the view answers the desktop's keys and the mouse: Enter or
// Space advance like a tap, H or a right click hides the text window until
// the next tap, Page Up, the wheel turned up or a downward flick opens the
// backlog, and A
// toggles auto (both through the button streams, so the presenter's
// throttle applies), and Ctrl held reports a skip hold. Keys count only while
// nothing covers the text canvas (a dialog or a choice in front of it).
//
// The view holds no story logic and knows nothing of the chapter player.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "engine/core/Tween.h"
#include "engine/scene/World.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "novel/view/NovelViewServices.h"

namespace engine {
class AudioManager;
class InputSystem;
}  // namespace engine

namespace oboro {

// What the presenter's typing and auto timings default to; a settings
// model, where there is one, may change them.
struct NovelTextTimings {
    static constexpr float SecondsPerCharacter = 0.025f;
    static constexpr float SkipSecondsPerCharacter = 0.001f;
    static constexpr double AutoDelaySeconds = 2.0;
};

class NovelDisplayView : public engine::Component, public engine::WheelHandler, public engine::DragHandler {
public:
    // Scene settings.
    engine::RichTextLabel* characterNameText = nullptr;
    engine::RichTextLabel* novelText = nullptr;
    engine::GameObject* canvas = nullptr;
    engine::Image* touchArea = nullptr;
    engine::GameObject* waiting = nullptr;
    engine::Image* novelDisplay = nullptr;
    engine::GameObject* backgroundParent = nullptr;
    engine::Image* backgroundImage = nullptr;
    engine::Button* skipButton = nullptr;
    engine::Button* autoButton = nullptr;
    engine::Button* backlogButton = nullptr;
    // The name plate's backing, hidden while the name is empty (may be null).
    engine::GameObject* namePlate = nullptr;

    // Services (may be null).
    engine::AudioManager* audio = nullptr;
    engine::InputSystem* input = nullptr;
    // Seconds an auto-mode line waits after it is complete.
    double autoDelaySeconds = NovelTextTimings::AutoDelaySeconds;
    // Asked once the auto delay has passed: auto mode goes on only when it
    // says no (the line is still being read aloud). Unset: it never holds.
    std::function<bool()> holdsAuto;

    engine::Observable<engine::Unit> OnBacklogAsObservable() const;
    engine::Observable<engine::Unit> OnSkipAsObservable() const;
    // A tap or a key that goes on (whether it shows the rest of the line or
    // the next one).
    engine::Observable<engine::Unit> OnAdvanceAsObservable() const { return _advanceStream.AsObservable(); }
    engine::Observable<engine::Unit> OnAutoAsObservable() const;
    // true when Ctrl goes down over the novel screen, false when it comes up:
    // skip while held.
    engine::Observable<bool> OnSkipHoldAsObservable() const;
    bool IsDisplayActive() const;

    // `backgroundTemplate` null (nothing was loaded) fails the task after the
    // old background has gone. The new background is made hidden at once;
    // while the decode worker still has its pictures, what is on screen
    // (the old one, or black after a fade-out) stays, half a second at most.
    // The longest the stage stays black for a new picture (seconds of frame
    // time, however many frames the device draws in them).
    static constexpr double MaxSecondsAwaitingPicture = 0.5;
    engine::Task<> SetBackground(const engine::ObjectTemplate* backgroundTemplate, float fadeoutDuration,
                                 float fadeinDuration);
    void SetCharacterName(std::string_view characterName);
    engine::Task<> SetText(std::string text, bool autoMode, bool skip, float secPerChar);
    void SetTextNone();
    // While shown, a line's text types out on the end card, centred over
    // the stage, and the window, its name plate and ▼ are away; taps,
    // auto and skip go on it as on the window.
    void SetEndCard(bool shown);
    bool IsEndCardShown() const { return _endCardShown; }
    void SetAutoButton(bool value);
    void SetSkipButton(bool value);
    void InitBackground();

    // The background object shown now, or null.
    engine::GameObject* CurrentBackground() const { return _background; }
    // Whether the player hid the window, name plate and buttons (H or a right
    // click) until the next tap.
    bool IsWindowHiddenByPlayer() const { return _hiddenByPlayer; }

    // Builds the view's layout under `parent` (a plain object that fills the
    // screen, not itself a canvas): a stage canvas (background, a holder for
    // what stands in front of it, the black cover) and a text canvas (touch
    // area, window, name plate, indicator, buttons). The portrait and item
    // pictures go under StageFront(), in front of the background and behind
    // the cover, so a fade through black takes them too.
    // The wheel turned up over the story opens the backlog; so does a flick
    // down (a drag of at least FlickDistance, mostly downward).
    static constexpr float FlickDistance = 180;
    void OnWheel(const engine::WheelEvent& event) override;
    void OnDrag(const engine::PointerEvent&) override {}
    void OnEndDrag(const engine::PointerEvent& event) override;

    static NovelDisplayView& Build(engine::GameObject& parent, const NovelViewServices& services);
    // The holder in front of the background (set by Build; may be null).
    engine::GameObject* StageFront() const { return _stageFront; }
    // The stage's root, the object a screen shake moves (set by Build).
    engine::GameObject* Stage() const { return _stage; }

protected:
    void Start() override;

private:
    struct TextCall;
    void OnKey(const engine::KeyEvent& event);
    // Whether nothing (a dialog, a choice) covers the text canvas.
    bool IsInFront() const;
    // The creation-time set-up, once, whichever comes first: the builder,
    // the start hook or a call.
    void Setup();
    void Advance();
    void HideWindowByPlayer();
    engine::GameObject& Chrome() const;
    void ToggleHiddenByPlayer();
    void ShowWindow(bool shown);
    bool IsCtrlHeld() const;
    void DestroyBackground(engine::GameObject* background);
    // Whether a picture of the background is still being decoded off the
    // frame thread.
    static bool IsAwaitingPicture(const engine::GameObject* background);

    void SetCover(float alpha);
    // While the stage fades through black, its canvas is a cover: the
    // interface goes; `scheduled`: within the fade's length from its start,
    // `shown`: until the cover is clear.
    void SetStageFading(bool scheduled, bool shown);
    engine::Task<> EndStageFadeAfter(std::uint64_t request, double seconds);
    void SetModeLabel(engine::Button* button, bool active);
    engine::Task<> AutoAdvance(std::shared_ptr<TextCall> call);
    void PlayClick();

    engine::GameObject* _background = nullptr;
    engine::Subject<std::string> _clickAutoSkipButtonStream;
    engine::Subject<engine::Unit> _cancellAutoStream;
    engine::Subject<engine::Unit> _advanceStream;
    // Backlog requests from keys, the wheel and flicks.
    engine::Subject<engine::Unit> _keyBacklogStream;
    engine::Subject<engine::Unit> _keyAutoStream;
    engine::Subject<bool> _skipHoldStream;
    engine::TweenHandle _typing;
    engine::TweenHandle _coverTween;
    // Counts background requests: a change that is no longer the latest
    // stops where it is.
    std::uint64_t _backgroundRequest = 0;
    bool _setUp = false;
    bool _hiddenByPlayer = false;
    bool _skipHeld = false;
    engine::GameObject* _stageFront = nullptr;
    engine::GameObject* _stage = nullptr;
    engine::Canvas* _stageCanvas = nullptr;
    // The end card (set by Build; may be null) and its text.
    engine::GameObject* _endCard = nullptr;
    engine::RichTextLabel* _endCardText = nullptr;
    bool _endCardShown = false;
    bool _fadeScheduled = false;
    bool _fadeShown = false;
    // The window, the name plate and the buttons (set by Build).
    engine::GameObject* _chrome = nullptr;
};

}  // namespace oboro

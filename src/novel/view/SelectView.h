#pragma once
// The choice views: a layer of one to five buttons that slide in from the
// sides over the novel screen and report the 0-based index of the button
// the reader picks.
//
// SelectView holds the one- and two-button choices, Select3View,
// Select4View (plain and translucent) and Select5View the others. In the
// multi-button calls, entry i of `disableButton` hides button i (greys it in
// the translucent variant) and entry i of `textHatena` shows it as "???"
// and locks it; the arrays must hold an entry for every button of the view
// (std::invalid_argument otherwise, before anything is shown). Buttons come
// in alternately from the right (even indices) and the left (odd), over one
// second with a quadratic ease-out; a tap during the slide counts at once.
// The slide tweens are bound to the buttons they move.
//
// Every call takes an optional token: cancelling it while the choice waits
// hides the layer and ends the call by cancellation.
//
// On the desktop keys 1 to 5 press the first to fifth visible button that
// can be pressed, in display order.
//
// The views know nothing of the story: the presenter's choice rules decide
// the labels, the flags and where each index leads, and never make a call in
// which no button can be pressed.

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "engine/core/Tween.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "novel/view/NovelViewServices.h"

namespace engine {
class InputSystem;
}

namespace oboro {

// What the choice views share: the layer, the key shortcuts, the slide-in
// and the wait for the first click.
class ChoiceViewBase : public engine::Component {
public:
    // Scene setting: the choice layer, shown while a choice waits.
    engine::GameObject* canvasSelect = nullptr;
    // Service (may be null): keys 1 to 5.
    engine::InputSystem* input = nullptr;
    // The player's "reduce motion": buttons fade in where they rest instead
    // of sliding (needs a canvas group on each button, which Build gives).
    bool reduceMotion = false;

    void DisableSelect();
    // Whether a choice is waiting.
    bool IsSelecting() const { return _selecting; }

protected:
    void Start() override;

    // Shows button `entry`, slid in from `startX` over `seconds`.
    void ShowSliding(engine::RectTransform& entry, float startX, double seconds);
    // The index of the first click on any of `entries` (or of the button a
    // key pressed); then hides the layer. Fails at once when none can be pressed.
    engine::Task<int> WaitForChoice(std::vector<engine::RectTransform*> entries, engine::CancellationToken token);
    static engine::Task<int> ClickIndex(engine::Observable<engine::Unit> clicks, int index,
                                        engine::CancellationToken token);
    static engine::Button* ButtonOf(engine::RectTransform& entry);
    static engine::RichTextLabel* LabelOf(engine::RectTransform& entry);

    // The multi-button calls of Select3View to Select5View.
    enum class Variant { Plain, Translucent };
    engine::Task<int> SelectMany(std::span<engine::RectTransform* const> buttons, std::size_t count,
                                 std::vector<std::string> texts, std::vector<bool> disableButton,
                                 std::vector<bool> textHatena, Variant variant, engine::CancellationToken token);

private:
    void OnKey(const engine::KeyEvent& event);

    std::vector<engine::RectTransform*> _listening;
    std::vector<std::pair<engine::RectTransform*, engine::TweenHandle>> _slides;
    engine::Subject<int> _keyChoice;
    bool _selecting = false;
};

class SelectView : public ChoiceViewBase {
public:
    // Scene settings.
    engine::RectTransform* select1 = nullptr;
    engine::RectTransform* select2 = nullptr;

    engine::Task<int> Select1(std::string text1, engine::CancellationToken token = {});
    engine::Task<int> Select2(std::string text1, std::string text2, engine::CancellationToken token = {});

    static SelectView& Build(engine::GameObject& parent, const NovelViewServices& services);
};

class Select3View : public ChoiceViewBase {
public:
    // Scene setting: the buttons in display order.
    std::vector<engine::RectTransform*> select;

    engine::Task<int> Select3(std::vector<std::string> texts, std::vector<bool> disableButton,
                              std::vector<bool> textHatena,
                              engine::CancellationToken token = {});

    static Select3View& Build(engine::GameObject& parent, const NovelViewServices& services);
};

class Select4View : public ChoiceViewBase {
public:
    std::vector<engine::RectTransform*> select;

    engine::Task<int> Select4(std::vector<std::string> texts, std::vector<bool> disableButton,
                              std::vector<bool> textHatena,
                              engine::CancellationToken token = {});
    engine::Task<int> Select4WithTranslucent(std::vector<std::string> texts, std::vector<bool> disableButton,
                                             std::vector<bool> textHatena,
                              engine::CancellationToken token = {});

    static Select4View& Build(engine::GameObject& parent, const NovelViewServices& services);
};

class Select5View : public ChoiceViewBase {
public:
    std::vector<engine::RectTransform*> select;

    engine::Task<int> Select5(std::vector<std::string> texts, std::vector<bool> disableButton,
                              std::vector<bool> textHatena,
                              engine::CancellationToken token = {});

    static Select5View& Build(engine::GameObject& parent, const NovelViewServices& services);
};

}  // namespace oboro

/*
 * Runs the reader's choices: it shows a layer of buttons, brings them into place and completes a
 * task with the index of the one picked. The selection methods set labels and locks, start each
 * visible button through ShowSliding and then hand the buttons to WaitForChoice. That coroutine
 * races one click task per button against a stream fed by OnKey, and hides the layer however the
 * race ends. While it waits, _selecting and _listening tell the key handler what may be pressed.
 * The canvas and button pointers must be set before a selection is asked for, which the Build
 * functions do.
 */
#include "novel/view/SelectView.h"

#include <algorithm>
#include <stdexcept>

#include "engine/ui/InputSystem.h"
#include "engine/ui/UiTweens.h"
#include "novel/view/ViewSupport.h"

namespace oboro {

using namespace engine;

namespace {
constexpr float SlideOffset = 600;
constexpr double SlideSeconds = 1.0;
constexpr double SecondSlideSeconds = 0.7;
constexpr double ReducedMotionFadeSeconds = 0.3;
constexpr Color LabelWhite = Color::White();
constexpr Color LabelGrey{0.5f, 0.5f, 0.5f, 1};
constexpr const char* HatenaText = "???";

// At 130 px high, buttons on rows 160 px apart leave a gap of 30 px; the two-button choice at 293
// and 139 leaves 24.
constexpr Vector2 ChoiceSize{880, 130};
constexpr Color ChoiceFill{0.10f, 0.12f, 0.22f, 0.94f};
// Pressed: the lantern's glow.
constexpr ButtonTints ChoiceTints{Color::White(), {1.0f, 0.72f, 0.45f, 1}, {0.62f, 0.62f, 0.68f, 1}};

// Resting heights of the multi-button layers, from the screen's middle, y
// up; 160 px apart, all above the text window.
constexpr float Rows3[] = {360, 200, 40};
// BuildMany makes one button per entry, so a table must have at least as many entries as the count
// its view passes to SelectMany; with fewer, that call throws.
constexpr float Rows4[] = {440, 280, 120, -40};
constexpr float Rows5[] = {520, 360, 200, 40, -120};
}  // namespace

// [SECTION] Shared behaviour

void ChoiceViewBase::Start()
{
    // A choice may already wait when the start hook comes (one asked for in
    // the frame the scene was built); that one stays.
    if (!_selecting) {
        DisableSelect();
    }
}

void ChoiceViewBase::DisableSelect()
{
    if (canvasSelect != nullptr) {
        canvasSelect->SetActive(false);
    }
}

Button* ChoiceViewBase::ButtonOf(RectTransform& entry) { return entry.Object().GetComponent<Button>(); }

RichTextLabel* ChoiceViewBase::LabelOf(RectTransform& entry)
{
    return entry.Object().GetComponentInChildren<RichTextLabel>(true);
}

// Only x is animated; y stays as the caller or the layout set it, so the height must be in place
// before this call.
void ChoiceViewBase::ShowSliding(RectTransform& entry, float startX, double seconds)
{
    entry.Object().SetActive(true);
    auto* group = entry.Object().GetComponent<CanvasGroup>();
    if (reduceMotion && group != nullptr) {
        // No slide: the button fades in where it rests.
        entry.SetAnchoredPosition({0, entry.AnchoredPosition().Y});
        group->SetAlpha(0);
        FadeAlpha(*group, 1, ReducedMotionFadeSeconds).SetEase(Ease::OutQuad);
        return;
    }
    if (group != nullptr) {
        group->SetAlpha(1);
    }
    entry.SetAnchoredPosition({startX, entry.AnchoredPosition().Y});
    auto slide = std::find_if(_slides.begin(), _slides.end(), [&](const auto& item) { return item.first == &entry; });
    if (slide == _slides.end()) {
        _slides.emplace_back(&entry, TweenHandle());
        slide = std::prev(_slides.end());
    }
    // A slide left over from the last choice would pull the button aside.
    slide->second.Kill();
    slide->second = MoveAnchoredX(entry, 0, seconds).SetEase(Ease::OutQuad);
}

// Turns a click, which carries no value, into the button's position. Arguments are taken by value,
// so the coroutine keeps its own stream and token.
Task<int> ChoiceViewBase::ClickIndex(Observable<Unit> clicks, int index, CancellationToken token)
{
    co_await NextValue(std::move(clicks), std::move(token));
    co_return index;
}

// The result is a position in `entries`, counting hidden and locked ones too. Each entry must be
// non-null and have a Button, even a hidden one, because all are subscribed to below. Activate and
// unlock buttons beforehand: the check runs once, at the start.
Task<int> ChoiceViewBase::WaitForChoice(std::vector<RectTransform*> entries, CancellationToken token)
{
    bool pressable = std::any_of(entries.begin(), entries.end(), [](RectTransform* entry) {
        Button* button = ButtonOf(*entry);
        return entry->Object().ActiveSelf() && button != nullptr && button->Interactable();
    });
    if (!pressable) {
        // It would wait for ever: the caller's rules let no choice through.
        DisableSelect();
        throw std::invalid_argument("Choice : no button can be pressed");
    }
    _listening = entries;
    _selecting = true;
    Disposable keys;
    if (input != nullptr) {
        keys = input->OnKeyAsObservable().Subscribe([this](const KeyEvent& event) { OnKey(event); });
    }
    std::vector<Task<int>> picks;
    picks.reserve(entries.size() + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Hidden and locked buttons get a task as well, which keeps i equal to the display index:
        // with button 1 hidden, a click on the next one still yields 2.
        picks.push_back(ClickIndex(ButtonOf(*entries[i])->OnClickAsObservable(), static_cast<int>(i), token));
    }
    // The key stream takes the last slot and already carries an entry index. With three pressable
    // buttons, key 2 makes slot 3 the winner while its result is 1, so the slot number itself is
    // never returned.
    picks.push_back(FirstAsync(_keyChoice.AsObservable(), token));
    std::size_t winner = 0;
    try {
        winner = co_await WhenAny(picks);
    } catch (...) {
        // Cancellation and failure need the same clean-up as a pick; otherwise IsSelecting would
        // stay true and the layer would go on covering the story.
        _selecting = false;
        _listening.clear();
        DisableSelect();
        throw;
    }
    _selecting = false;
    _listening.clear();
    DisableSelect();
    co_return picks[winner].Result();
}

// The digit counts only pressable buttons, while the value sent is the position in _listening.
// With four entries and the second locked, key 2 gives key = 1; entry 0 is seen as 0, entry 1 is
// skipped, entry 2 matches, and 2 is sent.
void ChoiceViewBase::OnKey(const KeyEvent& event)
{
    if (!event.Down || event.Repeat || !_selecting || canvasSelect == nullptr) {
        return;
    }
    int key = -1;
    // SDL numbers these keys consecutively, so subtracting the first gives 0 to 4; the keypad
    // digits have codes of their own.
    if (event.Key >= SDLK_1 && event.Key <= SDLK_5) {
        key = static_cast<int>(event.Key - SDLK_1);
    } else if (event.Key >= SDLK_KP_1 && event.Key <= SDLK_KP_5) {
        key = static_cast<int>(event.Key - SDLK_KP_1);
    } else {
        return;
    }
    // The key-th button that can be pressed, counted in display order.
    int seen = 0;
    for (std::size_t i = 0; i < _listening.size(); ++i) {
        RectTransform& entry = *_listening[i];
        Button* button = ButtonOf(entry);
        if (!entry.Object().ActiveInHierarchy() || button == nullptr || !button->Interactable()) {
            continue;
        }
        if (seen++ == key) {
            if (view::IsInFront(*canvasSelect, entry)) {  // not under a dialog
                _keyChoice.OnNext(static_cast<int>(i));
            }
            return;
        }
    }
}

Task<int> ChoiceViewBase::SelectMany(std::span<RectTransform* const> buttons, std::size_t count,
                                     std::vector<std::string> texts, std::vector<bool> disableButton,
                                     std::vector<bool> textHatena, Variant variant, CancellationToken token)
{
    if (buttons.size() < count || texts.size() < count || disableButton.size() < count || textHatena.size() < count) {
        throw std::invalid_argument("Select" + std::to_string(count) + " : needs " + std::to_string(count) +
                                    " buttons, texts and flags; got " + std::to_string(buttons.size()) + ", " +
                                    std::to_string(texts.size()) + ", " + std::to_string(disableButton.size()) +
                                    " and " + std::to_string(textHatena.size()));
    }
    canvasSelect->SetActive(true);
    for (std::size_t i = 0; i < count; ++i) {
        RectTransform& entry = *buttons[i];
        Button* button = ButtonOf(entry);
        RichTextLabel* label = LabelOf(entry);
        float startX = i % 2 == 0 ? SlideOffset : -SlideOffset;
        if (textHatena[i]) {
            button->SetInteractable(false);
            label->SetDefaultColor(LabelWhite);
            label->SetText(HatenaText);
            ShowSliding(entry, startX, SlideSeconds);
        } else if (disableButton[i]) {
            if (variant == Variant::Translucent) {
                button->SetInteractable(false);
                label->SetDefaultColor(LabelGrey);
                label->SetText(texts[i]);
                ShowSliding(entry, startX, SlideSeconds);
            } else {
                // The other rows keep their heights, so a hidden button leaves its gap.
                entry.Object().SetActive(false);
            }
        } else {
            label->SetDefaultColor(LabelWhite);
            label->SetText(texts[i]);
            button->SetInteractable(true);
            ShowSliding(entry, startX, SlideSeconds);
        }
    }
    std::vector<RectTransform*> listened(buttons.begin(), buttons.begin() + static_cast<std::ptrdiff_t>(count));
    co_return co_await WaitForChoice(std::move(listened), std::move(token));
}

// [SECTION] The four views

Task<int> SelectView::Select1(std::string text1, CancellationToken token)
{
    canvasSelect->SetActive(true);
    // An earlier Select2 may have left the second button active on this shared layer; Select2 gets
    // it back through ShowSliding.
    select2->Object().SetActive(false);
    LabelOf(*select1)->SetText(text1);
    // The height has to be set first, since ShowSliding keeps y: Build and Select2 leave this
    // button at 293, the upper of two rows.
    select1->SetAnchoredPosition({-SlideOffset, 185});
    ShowSliding(*select1, -SlideOffset, SlideSeconds);
    co_await WaitForChoice({select1}, std::move(token));
    co_return 0;
}

Task<int> SelectView::Select2(std::string text1, std::string text2, CancellationToken token)
{
    canvasSelect->SetActive(true);
    LabelOf(*select1)->SetText(text1);
    LabelOf(*select2)->SetText(text2);
    select1->SetAnchoredPosition({-SlideOffset, 293});
    select2->SetAnchoredPosition({SlideOffset, 139});
    ShowSliding(*select1, -SlideOffset, SlideSeconds);
    // Both slides start together, but this shorter one brings the second button to rest 0.3 s
    // before the first.
    ShowSliding(*select2, SlideOffset, SecondSlideSeconds);
    co_return co_await WaitForChoice({select1, select2}, std::move(token));
}

Task<int> Select3View::Select3(std::vector<std::string> texts, std::vector<bool> disableButton,
                               std::vector<bool> textHatena, CancellationToken token)
{
    co_return co_await SelectMany(select, 3,
                                  std::move(texts), std::move(disableButton), std::move(textHatena), Variant::Plain, std::move(token));
}

Task<int> Select4View::Select4(std::vector<std::string> texts, std::vector<bool> disableButton,
                               std::vector<bool> textHatena, CancellationToken token)
{
    co_return co_await SelectMany(select, 4, std::move(texts), std::move(disableButton), std::move(textHatena),
                                  Variant::Plain, std::move(token));
}

Task<int> Select4View::Select4WithTranslucent(std::vector<std::string> texts, std::vector<bool> disableButton,
                                              std::vector<bool> textHatena, CancellationToken token)
{
    // Disabled buttons stay on screen in grey here; if all four end up locked, WaitForChoice hides
    // the layer and throws.
    co_return co_await SelectMany(select, 4, std::move(texts), std::move(disableButton), std::move(textHatena),
                                  Variant::Translucent, std::move(token));
}

Task<int> Select5View::Select5(std::vector<std::string> texts, std::vector<bool> disableButton,
                               std::vector<bool> textHatena, CancellationToken token)
{
    co_return co_await SelectMany(select, 5, std::move(texts), std::move(disableButton), std::move(textHatena),
                                  Variant::Plain, std::move(token));
}

// [SECTION] Layout

namespace {

// The choice layer: a canvas with a light veil that keeps taps off the story.
GameObject& AddLayer(GameObject& parent, std::string name)
{
    GameObject& layer = view::AddCanvas(parent, std::move(name), NovelCanvasOrder::Choices);
    GameObject& veil = view::AddFill(layer, "Veil");
    veil.AddComponent<Image>().SetColor({0, 0, 0, 0.35f});
    return layer;
}

RectTransform& AddChoiceButton(GameObject& layer, std::string name, float y, Color fill)
{
    GameObject& object = view::AddCentred(layer, std::move(name), {0, y}, ChoiceSize);
    // ShowSliding fades through this group; without it a button would slide even under reduced
    // motion.
    object.AddComponent<CanvasGroup>();
    Button& button = view::MakeButton(object, fill, "", 46);
    button.SetTints(ChoiceTints);
    GameObject& edge = view::AddBox(object, "Edge", {100, 0, 8, ChoiceSize.Y});
    auto& edgeTransform = *edge.GetComponent<RectTransform>();
    // Replaces the placement given by AddBox: anchored to both left corners with a height delta of
    // 0, the strip is 8 px wide and follows the button's full height.
    edgeTransform.SetAnchors({0, 0}, {0, 1});
    edgeTransform.SetPivot({0, 0.5f});
    edgeTransform.SetAnchoredPosition({0, 0});
    edgeTransform.SetSizeDelta({8, 0});
    auto& edgeImage = edge.AddComponent<Image>();
    edgeImage.SetColor(view::Palette::Lantern);
    edgeImage.SetReceivesClicks(ClickReceiving::Ignores);
    object.SetActive(false);
    return *object.GetComponent<RectTransform>();
}

template <class View>
View& BuildMany(GameObject& parent, const NovelViewServices& services, std::string name, std::span<const float> rows,
                Color fill)
{
    GameObject& layer = AddLayer(parent, name);
    // The component sits on the parent rather than on the layer, so hiding the layer does not
    // deactivate the view that has to show it again.
    auto& view = parent.AddComponent<View>();
    view.canvasSelect = &layer;
    view.input = services.Input;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        view.select.push_back(&AddChoiceButton(layer, "Select" + std::to_string(i + 1), rows[i], fill));
    }
    layer.SetActive(false);
    return view;
}

}  // namespace

SelectView& SelectView::Build(GameObject& parent, const NovelViewServices& services)
{
    GameObject& layer = AddLayer(parent, "CanvasSelect");
    auto& view = parent.AddComponent<SelectView>();
    view.canvasSelect = &layer;
    view.input = services.Input;
    // Select2 sets these same two heights again, because Select1 moves the first button to 185.
    view.select1 = &AddChoiceButton(layer, "Select1", 293, ChoiceFill);
    view.select2 = &AddChoiceButton(layer, "Select2", 139, ChoiceFill);
    layer.SetActive(false);
    return view;
}

Select3View& Select3View::Build(GameObject& parent, const NovelViewServices& services)
{
    return BuildMany<Select3View>(parent, services, "CanvasSelect3", Rows3, ChoiceFill);
}

Select4View& Select4View::Build(GameObject& parent, const NovelViewServices& services)
{
    return BuildMany<Select4View>(parent, services, "CanvasSelect4", Rows4, ChoiceFill);
}

Select5View& Select5View::Build(GameObject& parent, const NovelViewServices& services)
{
    return BuildMany<Select5View>(parent, services, "CanvasSelect5", Rows5, ChoiceFill);
}

}  // namespace oboro

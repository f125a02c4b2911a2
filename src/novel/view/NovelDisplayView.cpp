#include "novel/view/NovelDisplayView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/render/Sprite.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/UiTweens.h"
#include "csv_reader/StoryNames.h"
#include "novel/view/ViewSupport.h"

namespace oboro {

using namespace engine;

namespace {
constexpr Color ActiveModeLabel{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1};
constexpr Color InactiveModeLabel = Color::White();
// A line whose whole text equals this word closes the window instead of being typed; a longer line
// containing it is shown normally.
constexpr const char* DisableKeyword = "Disable";
constexpr const char* ClickSound = "SE/Click14";

// The layout, in canvas pixels from the top-left corner (1080 x 1920).
constexpr CanvasRect WindowRect{0, 1300, 1080, 452};
constexpr CanvasRect TextRect{60, 1352, 960, 320};
constexpr CanvasRect NamePlateRect{40, 1222, 400, 104};
constexpr CanvasRect NameTextRect{70, 1222, 350, 104};
constexpr CanvasRect WaitingRect{970, 1676, 60, 56};
constexpr CanvasRect EndCardRect{90, 760, 900, 320};
constexpr CanvasRect EndCardTextRect{130, 790, 820, 260};
constexpr float ModeButtonWidth = 180;
constexpr float ModeButtonHeight = 132;
constexpr float ModeButtonGap = 24;
constexpr float ModeButtonTop = 1150;
constexpr float ModeButtonRight = 1044;
constexpr Color ModeButtonFill{0.06f, 0.08f, 0.16f, 0.78f};
}  // namespace

// State of one SetText call, held by shared pointer because the tween callback, the stream
// handlers and the detached auto timer can each outlive the coroutine step that made them.
struct NovelDisplayView::TextCall {
    // Serves two waits in turn: first that the text is fully shown, then, after a reset, that the
    // line is finished with.
    bool displayedAllText = false;
    bool autoMode = false;
    bool skip = false;
    CompositeDisposable disposables;
};

// [SECTION] Streams and state

Observable<Unit> NovelDisplayView::OnBacklogAsObservable() const
{
    // Both sources come out as one stream, so a subscriber cannot tell a button click from a key,
    // wheel or flick request.
    return view::Merge(backlogButton->OnClickAsObservable(), _keyBacklogStream.AsObservable());
}
Observable<Unit> NovelDisplayView::OnSkipAsObservable() const { return skipButton->OnClickAsObservable(); }
Observable<Unit> NovelDisplayView::OnAutoAsObservable() const
{
    return view::Merge(autoButton->OnClickAsObservable(), _keyAutoStream.AsObservable());
}
Observable<bool> NovelDisplayView::OnSkipHoldAsObservable() const { return _skipHoldStream.AsObservable(); }

bool NovelDisplayView::IsDisplayActive() const { return canvas != nullptr && canvas->ActiveInHierarchy(); }

// [SECTION] Creation

void NovelDisplayView::Start() { Setup(); }

void NovelDisplayView::Setup()
{
    // Guards against double subscription: a second pass would make one tap advance twice and would
    // wipe text already on screen.
    if (_setUp) {
        return;
    }
    _setUp = true;
    GetLifetime().Own(backlogButton->OnClickAsObservable().Subscribe([](Unit) { Log::Info("Click Backlog"); }));
    GetLifetime().Own(touchArea->OnPointerClickAsObservable().Subscribe([this](Unit) { Advance(); }));
    GetLifetime().Own(touchArea->OnRightClickAsObservable().Subscribe([this](Unit) { ToggleHiddenByPlayer(); }));
    if (input != nullptr) {
        GetLifetime().Own(input->OnKeyAsObservable().Subscribe([this](const KeyEvent& event) { OnKey(event); }));
    }
    characterNameText->SetText("");
    novelText->SetText("");
    waiting->SetActive(false);
    // The window starts hidden and is opened by the first non-empty line in SetText.
    novelDisplay->Object().SetActive(false);
    if (namePlate != nullptr) {
        namePlate->SetActive(false);
    }
    SetCover(0);
}

// A tap, Enter or Space: shows a window the player hid, or goes on.
void NovelDisplayView::Advance()
{
    // The tap that brings the window back is used up here; it does not reach the advance stream,
    // so the reader cannot skip a line they could not see.
    if (_hiddenByPlayer) {
        _hiddenByPlayer = false;
        Chrome().SetActive(true);
        return;
    }
    _advanceStream.OnNext();
}

void NovelDisplayView::HideWindowByPlayer()
{
    if (_hiddenByPlayer) {
        return;
    }
    _hiddenByPlayer = true;
    // Switches off only the chrome, since the touch area is its sibling and must stay active to
    // receive the tap that restores the window.
    Chrome().SetActive(false);
}

// Falls back to the text window alone when no chrome object was set.
GameObject& NovelDisplayView::Chrome() const { return _chrome != nullptr ? *_chrome : novelDisplay->Object(); }

void NovelDisplayView::OnKey(const KeyEvent& event)
{
    if (event.Key == SDLK_LCTRL || event.Key == SDLK_RCTRL) {
        // Asks for the state of both Ctrl keys rather than trusting the event: releasing the left
        // one while the right is down still gives true, so the hold goes on and nothing is
        // emitted.
        bool held = IsCtrlHeld();
        // A release always counts, so a hold never outlasts the key.
        if (held != _skipHeld && (!held || IsInFront())) {
            _skipHeld = held;
            _skipHoldStream.OnNext(held);
        }
        return;
    }
    // Auto-repeat is dropped so that holding Enter does not race through lines or flip auto on and
    // off.
    if (!event.Down || event.Repeat || !IsInFront()) {
        return;
    }
    switch (event.Key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        Advance();
        break;
    case SDLK_h:
        ToggleHiddenByPlayer();
        break;
    case SDLK_PAGEUP:
        _keyBacklogStream.OnNext();
        break;
    case SDLK_a:
        _keyAutoStream.OnNext();
        break;
    default:
        break;
    }
}

bool NovelDisplayView::IsInFront() const
{
    return canvas != nullptr && view::IsInFront(*canvas, *touchArea->GetComponent<RectTransform>());
}

void NovelDisplayView::ToggleHiddenByPlayer()
{
    if (_hiddenByPlayer) {
        // With the window hidden, Advance only shows it again, so toggling twice leaves the line
        // where it was.
        Advance();
    } else {
        HideWindowByPlayer();
    }
}

void NovelDisplayView::OnWheel(const WheelEvent& event)
{
    if (event.Amount.Y > 0 && _setUp && canvas != nullptr && canvas->ActiveInHierarchy()) {
        _keyBacklogStream.OnNext();
    }
}

void NovelDisplayView::OnEndDrag(const PointerEvent& event)
{
    // Measured from the press point to the release point, so a path that wanders but ends close to
    // its start does not count. A move of (80, 200) opens the backlog, since 200 is at least 180
    // and more than 160; (100, 200) does not, since 200 is not more than 200.
    Vector2 moved{event.Position.X - event.PressPosition.X, event.Position.Y - event.PressPosition.Y};
    // Canvas y grows downward.
    if (moved.Y >= FlickDistance && moved.Y > 2 * std::abs(moved.X) && _setUp) {
        _keyBacklogStream.OnNext();
    }
}

bool NovelDisplayView::IsCtrlHeld() const
{
    return input != nullptr && (input->IsKeyHeld(SDLK_LCTRL) || input->IsKeyHeld(SDLK_RCTRL));
}

// [SECTION] Text

void NovelDisplayView::SetCharacterName(std::string_view characterName)
{
    Setup();
    characterNameText->SetText(characterName);
    if (namePlate != nullptr) {
        // The plate needs both a name and an open window. ShowWindow applies the same rule from
        // its side, so name and text may be set in either order.
        namePlate->SetActive(!characterName.empty() && novelDisplay->Object().ActiveSelf());
    }
}

void NovelDisplayView::SetTextNone()
{
    Setup();
    _typing.Kill();
    novelText->SetText("");
    if (_endCardText != nullptr) {
        _endCardText->SetText("");
    }
}

void NovelDisplayView::SetEndCard(bool shown)
{
    Setup();
    _endCardShown = shown && _endCard != nullptr;
    if (_endCard != nullptr) {
        _endCard->SetActive(_endCardShown);
    }
}

void NovelDisplayView::ShowWindow(bool shown)
{
    novelDisplay->Object().SetActive(shown);
    if (namePlate != nullptr) {
        namePlate->SetActive(shown && !characterNameText->Text().empty());
    }
}

Task<> NovelDisplayView::SetText(std::string text, bool autoMode, bool skip, float secPerChar)
{
    Setup();
    auto call = std::make_shared<TextCall>();
    call->autoMode = autoMode;
    call->skip = skip;
    call->displayedAllText = skip;
    waiting->SetActive(false);
    // A window the player hid stays hidden until the next tap; lines go on under it.
    if (!text.empty() && !novelDisplay->Object().ActiveSelf()) {
        ShowWindow(true);
    }
    if (text == DisableKeyword) {
        ShowWindow(false);
        co_return;
    }

    _typing.Kill();
    // The end card takes the text instead of the window, typed as fast.
    RichTextLabel& shown = _endCardShown ? *_endCardText : *novelText;
    if (_endCardShown) {
        ShowWindow(false);
        novelText->SetText("");
    }
    shown.SetText(text);
    shown.SetVisibleCharacters(0);
    double duration = static_cast<double>(secPerChar) * static_cast<double>(engine::Utf16Length(text));
    _typing = TypeCharacters(shown, duration).SetEase(Ease::Linear).OnComplete([call] {
        call->displayedAllText = true;
    });
    call->disposables.Add(_advanceStream.Subscribe([call](Unit) { call->displayedAllText = true; }));
    call->disposables.Add(_clickAutoSkipButtonStream.Subscribe([call](const std::string& mode) {
        if (mode == "auto") {
            call->autoMode = true;
        } else if (mode == "skip") {
            call->skip = true;
        }
        call->displayedAllText = true;
    }));

    co_await WaitUntil([call] { return call->displayedAllText; });
    if (_typing.IsActive()) {
        _typing.Complete();
    }
    shown.SetVisibleCharacters(RichTextLabel::AllCharacters);
    waiting->SetActive(true);
    call->displayedAllText = call->skip;
    if (call->autoMode) {
        AutoAdvance(call).Forget();
    }
    co_await WaitUntil([call] { return call->displayedAllText; });
    if (!call->skip && !call->autoMode) {
        PlayClick();
    }
    call->disposables.Dispose();
    waiting->SetActive(false);
}

Task<> NovelDisplayView::AutoAdvance(std::shared_ptr<TextCall> call)
{
    auto cancelled = std::make_shared<bool>(false);
    call->disposables.Add(_cancellAutoStream.Subscribe([cancelled](Unit) { *cancelled = true; }));
    co_await Delay(autoDelaySeconds);
    if (holdsAuto && !call->disposables.IsDisposed()) {
        // Bound to the view: its hook goes with it.
        co_await WaitUntil([this, call, cancelled] { return call->disposables.IsDisposed() || *cancelled || !holdsAuto(); },
                           GetLifetime().Token());
    }
    if (!call->disposables.IsDisposed() && !*cancelled) {
        call->displayedAllText = true;
    }
}

void NovelDisplayView::PlayClick() { view::PlayEffect(audio, ClickSound, "NovelDisplayView"); }

// [SECTION] Mode buttons

void NovelDisplayView::SetModeLabel(Button* button, bool active)
{
    // Inactive children are searched too, so the colour is also right while the buttons are
    // hidden; a button without a label is left alone.
    if (auto* label = button->Object().GetComponentInChildren<RichTextLabel>(true)) {
        label->SetDefaultColor(active ? ActiveModeLabel : InactiveModeLabel);
    }
}

// Reaches only a line that is currently in SetText. Switching on finishes its typing or moves past
// it; switching off stops a pending auto timer and leaves the line waiting for a tap. Later lines
// take their mode from SetText's arguments.
void NovelDisplayView::SetAutoButton(bool value)
{
    Setup();
    if (value) {
        _clickAutoSkipButtonStream.OnNext("auto");
    } else {
        _cancellAutoStream.OnNext();
    }
    SetModeLabel(autoButton, value);
}

void NovelDisplayView::SetSkipButton(bool value)
{
    Setup();
    if (value) {
        _clickAutoSkipButtonStream.OnNext("skip");
    }
    SetModeLabel(skipButton, value);
}

// [SECTION] Background

void NovelDisplayView::SetCover(float alpha) { backgroundImage->SetColor({0, 0, 0, alpha}); }

void NovelDisplayView::SetStageFading(bool scheduled, bool shown)
{
    _fadeScheduled = scheduled;
    _fadeShown = shown;
    // A fade of the stage through black is a full-screen fade: the
    // interface (window, name plate, buttons, the menu button) goes while it
    // lasts and comes back with the picture (Canvas roles,
    // engine/ui/Widgets.h); the line types on meanwhile, as it always did.
    // For the fade's own length in frame time it takes no taps either; a
    // fade that runs on, its picture still decoding, only hides it, so what
    // the player can tap never hangs on how fast a picture decodes.
    if (_stageCanvas != nullptr) {
        _stageCanvas->SetRole(_fadeScheduled ? CanvasRole::Cover
                              : _fadeShown   ? CanvasRole::Veil
                                             : CanvasRole::Content);
    }
}

Task<> NovelDisplayView::EndStageFadeAfter(std::uint64_t request, double seconds)
{
    co_await Delay(seconds);
    if (request == _backgroundRequest) {
        SetStageFading(false, _fadeShown);
    }
}

void NovelDisplayView::InitBackground()
{
    Setup();
    // A change still fading out (of a run that has ended) stops where it is.
    ++_backgroundRequest;
    _coverTween.Kill();
    SetCover(0);
    SetStageFading(false, false);
}

bool NovelDisplayView::IsAwaitingPicture(const GameObject* background)
{
    if (background == nullptr) {
        return false;
    }
    std::vector<Image*> images;
    // Includes inactive objects, because the new background is still hidden when it is checked.
    background->GetComponentsInChildren(images, true);
    bool awaiting = false;
    for (const Image* image : images) {
        const Sprite* sprite = image->GetSprite();
        // Images with no sprite, no source to decode from, or a texture already present have
        // nothing to wait for.
        if (sprite == nullptr || sprite->Source == nullptr || sprite->Texture != nullptr) {
            continue;
        }
        // Freed since it was loaded: decoded again off the frame thread.
        if (!sprite->Source->IsPending(*sprite)) {
            sprite->Source->Prepare(*sprite);
        }
        // The loop does not stop at the first pending picture, so decoding is requested for each
        // image in the same pass rather than one after another.
        awaiting = awaiting || sprite->Source->IsPending(*sprite);
    }
    return awaiting;
}

void NovelDisplayView::DestroyBackground(GameObject* background)
{
    if (background == nullptr) {
        return;
    }
    // Clears the current pointer only when it names this object, so dropping a superseded, never
    // shown background leaves the visible one registered.
    if (_background == background) {
        _background = nullptr;
    }
    if (!background->IsDestroyed()) {
        background->GetWorld().Destroy(*background);
    }
}

Task<> NovelDisplayView::SetBackground(const ObjectTemplate* backgroundTemplate, float fadeoutDuration,
                                       float fadeinDuration)
{
    Setup();
    // The latest request wins: an older change still fading out stops when
    // this one starts, and each change destroys only what it replaced.
    std::uint64_t request = ++_backgroundRequest;
    GameObject* replaced = _background;
    bool shown = backgroundTemplate != nullptr && *backgroundTemplate;
    bool fadesOut = replaced != nullptr && fadeoutDuration > 0;
    // The new background is made at once, hidden: its images hold their
    // pictures, so the sprite cache keeps what it decodes for them rather
    // than freeing it before the frame that shows it.
    Ref<GameObject> incoming;
    if (shown) {
        GameObject& hidden = Object().GetWorld().Instantiate(*backgroundTemplate, *backgroundParent);
        hidden.SetActive(false);
        incoming = Ref<GameObject>(hidden);
    }
    if (fadesOut || (shown && fadeinDuration > 0)) {
        SetStageFading(true, true);
        EndStageFadeAfter(request, (fadesOut ? fadeoutDuration : 0) + fadeinDuration).Forget();
    } else {
        SetStageFading(false, false);
    }
    if (fadesOut) {
        _coverTween.Kill();
        SetCover(0);
        _coverTween = FadeColor(*backgroundImage, {0, 0, 0, 1}, fadeoutDuration).SetEase(Ease::Linear);
        co_await Delay(fadeoutDuration);
        if (request != _backgroundRequest) {
            DestroyBackground(incoming.Get());
            co_return;
        }
    }
    if (!shown) {
        DestroyBackground(replaced);
        throw std::invalid_argument("NovelDisplayView : no background template to show");
    }
    // What is on screen (the old picture, or black after a fade-out) stays
    // for the few frames the decode worker may still need for the new
    // pictures, so that no frame waits for them.
    for (const double until = view::FrameSeconds(*this) + MaxSecondsAwaitingPicture;
         request == _backgroundRequest && IsAwaitingPicture(incoming.Get()) && view::FrameSeconds(*this) < until;) {
        co_await DelayFrames(1);
    }
    if (request != _backgroundRequest) {
        DestroyBackground(incoming.Get());
        co_return;
    }
    DestroyBackground(replaced);
    GameObject* made = incoming.Get();
    if (made != nullptr) {
        made->SetActive(true);
    } else {
        made = &Object().GetWorld().Instantiate(*backgroundTemplate, *backgroundParent);
    }
    _background = made;
    _coverTween.Kill();
    if (fadeinDuration > 0) {
        SetCover(1);
        _coverTween = FadeColor(*backgroundImage, {0, 0, 0, 0}, fadeinDuration)
                          .SetEase(Ease::Linear)
                          .OnComplete([this] { SetStageFading(_fadeScheduled, false); });
    } else {
        SetCover(0);
        SetStageFading(_fadeScheduled, false);
    }
}

// [SECTION] Layout

NovelDisplayView& NovelDisplayView::Build(GameObject& parent, const NovelViewServices& services)
{
    using namespace view;
    // The stage: background, what stands in front of it, the cover.
    GameObject& stageCanvas = AddCanvas(parent, "StageCanvas", NovelCanvasOrder::Stage);
    GameObject& stage = AddFill(stageCanvas, "Stage");
    GameObject& backgroundParent = AddFill(stage, "BackgroundParent");
    GameObject& stageFront = AddFill(stage, "StageFront");
    GameObject& cover = AddFill(stageCanvas, "BackgroundCover");
    auto& coverImage = cover.AddComponent<Image>();
    coverImage.SetColor({0, 0, 0, 0});
    coverImage.SetReceivesClicks(ClickReceiving::Ignores);

    // The text canvas: the tap surface first, everything else on top of it.
    GameObject& textCanvas = AddCanvas(parent, "NovelDisplayCanvas", NovelCanvasOrder::Text);
    // The interface: away while a cover is up (a fade, the card, the end roll).
    textCanvas.GetComponent<Canvas>()->SetRole(CanvasRole::Interface);
    GameObject& touch = AddFill(textCanvas, "TouchArea");
    auto& touchImage = touch.AddComponent<Image>();
    touchImage.SetColor({0, 0, 0, 0});

    // Everything but the tap surface, hidden as one when the player hides the window.
    GameObject& chrome = AddFill(textCanvas, "Chrome");
    // The end card: an ending's caption, centred over the stage.
    GameObject& endCard = AddBox(chrome, "EndCard", EndCardRect);
    AddPanelImage(endCard, Palette::Panel);
    GameObject& endCardTextObject = AddBox(endCard, "EndCardText", EndCardTextRect);
    auto& endCardText = AddLabel(endCardTextObject, "", 60, Palette::Text, HorizontalAlignment::Center,
                                 VerticalAlignment::Middle, 1.4f);
    endCard.SetActive(false);
    GameObject& window = AddBox(chrome, "NovelDisplay", WindowRect);
    auto& windowImage = window.AddComponent<Image>();
    windowImage.SetColor(Palette::TextWindow);
    windowImage.SetFrameKind(FrameKind::TextWindow);
    // On a tall screen the window reaches down to the banner in the band,
    // over the strip the banner left.
    window.GetComponent<RectTransform>()->SetGrowsIntoBottomBand(true);
    windowImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& edge = AddBox(window, "Edge", {WindowRect.X, WindowRect.Y, WindowRect.Width, 4});
    auto& edgeImage = edge.AddComponent<Image>();
    edgeImage.SetColor({Palette::Lantern.R, Palette::Lantern.G, Palette::Lantern.B, 0.8f});
    edgeImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& textObject = AddBox(window, "NovelText", TextRect);
    auto& text = AddLabel(textObject, "", 48, Palette::Text, HorizontalAlignment::Left, VerticalAlignment::Top, 1.6f);
    TextStyle textStyle = text.Style();
    textStyle.UnbreakableWords = StoryNames();
    text.SetStyle(textStyle);

    GameObject& waitingObject = AddBox(window, "Waiting", WaitingRect);
    AddLabel(waitingObject, "▼", 40, Palette::LanternText, HorizontalAlignment::Center, VerticalAlignment::Middle);

    GameObject& plate = AddBox(chrome, "NamePlate", NamePlateRect);
    auto& plateImage = plate.AddComponent<Image>();
    plateImage.SetColor(Palette::Lantern);
    plateImage.SetFrameKind(FrameKind::NamePlate);
    plateImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& nameObject = AddBox(plate, "CharacterNameText", NameTextRect);
    auto& name = AddLabel(nameObject, "", 44, Palette::Text, HorizontalAlignment::Left, VerticalAlignment::Middle);
    TextStyle nameStyle = name.Style();
    name.SetStyle(nameStyle);
    name.SetText("");

    auto modeButton = [&](int fromRight, std::string_view caption, const char* objectName) -> Button& {
        float x = ModeButtonRight - (fromRight + 1) * ModeButtonWidth - fromRight * ModeButtonGap;
        GameObject& object = AddBox(chrome, objectName, {x, ModeButtonTop, ModeButtonWidth, ModeButtonHeight});
        auto& image = object.AddComponent<Image>();
        image.SetColor(ModeButtonFill);
        image.SetFrameKind(FrameKind::Button);
        auto& button = object.AddComponent<Button>();
        AddLabel(object, caption, 36, InactiveModeLabel, HorizontalAlignment::Center, VerticalAlignment::Middle);
        return button;
    };
    Button& backlog = modeButton(0, "ログ", "BacklogButton");
    Button& skip = modeButton(1, "スキップ", "SkipButton");
    Button& autoButton = modeButton(2, "オート", "AutoButton");

    auto& view = parent.AddComponent<NovelDisplayView>();
    view.characterNameText = &name;
    view.novelText = &text;
    view.canvas = &textCanvas;
    view.touchArea = &touchImage;
    view.waiting = &waitingObject;
    view.novelDisplay = &windowImage;
    view.backgroundParent = &backgroundParent;
    view.backgroundImage = &coverImage;
    view.skipButton = &skip;
    view.autoButton = &autoButton;
    view.backlogButton = &backlog;
    view.namePlate = &plate;
    view.audio = services.Audio;
    view.input = services.Input;
    view._stage = &stage;
    view._chrome = &chrome;
    view._stageFront = &stageFront;
    view._stageCanvas = stageCanvas.GetComponent<Canvas>();
    view._endCard = &endCard;
    view._endCardText = &endCardText;
    view.Setup();
    return view;
}

}  // namespace oboro

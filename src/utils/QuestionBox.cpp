#include "utils/QuestionBox.h"

#include <SDL_keycode.h>

#include <memory>

#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/ScreenLayout.h"

namespace oboro {

QuestionBox& QuestionBox::Build(engine::GameObject& parent)
{
    engine::GameObject& box = Layout::AddBox(parent, "Question", engine::ReferenceCanvasRect());
    auto& question = box.AddComponent<QuestionBox>();
    question._box = &box;
    Layout::AddImage(box, "Backdrop", engine::ReferenceCanvasRect(), Layout::Backdrop, true)
        .OnPointerClickAsObservable()
        .Subscribe([&question](const engine::Unit&) { question.Answer(false); })
        .AddTo(question.GetLifetime());
    Layout::AddImage(box, "Panel", {90, 660, 900, 560}, Layout::Panel, true);
    question._text = &Layout::AddLabel(box, "Text", {130, 690, 820, 310}, "", 44);
    question.yesButton = &Layout::AddButton(box, "Yes", {140, 1040, 360, 144}, "はい", 48, Layout::Lantern);
    question.noButton = &Layout::AddButton(box, "No", {580, 1040, 360, 144}, "いいえ", 48);
    question.yesButton->OnClickAsObservable()
        .Subscribe([&question](const engine::Unit&) { question.Answer(true); })
        .AddTo(question.GetLifetime());
    question.noButton->OnClickAsObservable()
        .Subscribe([&question](const engine::Unit&) { question.Answer(false); })
        .AddTo(question.GetLifetime());
    box.SetActive(false);
    return question;
}

void QuestionBox::Ask(std::string markup, std::function<void()> onYes)
{
    _question = std::move(markup);
    _onYes = std::move(onYes);
    _text->SetText(_question);
    _box->SetActive(true);
    Focus(true);
    _entry = DialogsOf(*this).Enter("Question");
    // The key that asked (Enter on a list) is not taken as the answer.
    _askedThisFrame = true;
    ServicesOf(*this).PlayEffect("SE/ClickYes");
}

void QuestionBox::Answer(bool yes)
{
    if (!IsAsking()) {
        return;
    }
    std::function<void()> onYes = std::move(_onYes);
    _onYes = nullptr;
    _question.clear();
    _box->SetActive(false);
    // Off the stack only in the next frame: the key that answered is not
    // seen by the screen under it as a key of its own this frame.
    auto leaving = std::make_shared<DialogStack::Entry>(std::move(_entry));
    Async(*this, [leaving]() -> engine::Task<> {
        co_await engine::Yield();
        leaving->Leave();
    }).Forget();
    ServicesOf(*this).PlayEffect(yes ? "SE/ClickYes" : "SE/ClickNo");
    if (yes && onYes) {
        onYes();
    }
}

void QuestionBox::Update()
{
    if (std::exchange(_askedThisFrame, false) || !IsAsking() || !_entry.IsTop()) {
        return;
    }
    const GameServices& services = ServicesOf(*this);
    if (services.WasKeyPressed(SDLK_LEFT) || services.WasKeyPressed(SDLK_RIGHT)) {
        Focus(!_focusYes);
    }
    if (WasBackKeyPressed(services)) {
        Answer(false);
    } else if (WasConfirmKeyPressed(services)) {
        Answer(_focusYes);
    }
}

void QuestionBox::Focus(bool yes)
{
    _focusYes = yes;
    for (auto [button, focused] : {std::pair{yesButton, yes}, std::pair{noButton, !yes}}) {
        if (auto* image = button->Object().GetComponent<engine::Image>()) {
            image->SetColor(focused ? Layout::Lantern : Layout::Mist);
        }
    }
}

}  // namespace oboro

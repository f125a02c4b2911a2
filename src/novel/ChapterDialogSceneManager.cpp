#include "novel/ChapterDialogSceneManager.h"

#include "engine/core/Stream.h"
#include "structure/DialogFade.h"
#include "structure/GameContext.h"
#include "utils/DialogStack.h"
#include "utils/GameServices.h"

namespace oboro {
namespace {
// Above the novel screen and its choices, below nothing but the curtain of
// an interstitial (which never shows while a card is up).
constexpr int CardSortOrder = 520;
}  // namespace

std::string ChapterCardText(std::string_view upper, std::string_view lower)
{
    std::string text(upper);
    text += "\n\n";
    text += lower;
    return text;
}

engine::Task<> ChapterDialogSceneManager::Procedure(Argument argument, engine::CancellationSource)
{
    canvasGroup->SetAlpha(0);
    text->SetText(ChapterCardText(argument.uppterText, argument.lowerText));
    co_await DialogFade::Open(*this, *canvasGroup, TransitionDuration);
    // A tap, Enter or Space goes on; Ctrl held skips through the card as it
    // skips through lines.
    const GameServices& services = ServicesOf(*this);
    engine::Task<engine::Unit> tap = engine::FirstAsync(background->OnClickAsObservable(), GetLifetime().Token());
    engine::Task<> key = WaitForGoOn(services, GetLifetime().Token());
    co_await engine::WhenAny(tap, key);
    co_await DialogFade::Close(*this, *canvasGroup, TransitionDuration);
}

void BuildChapterDialogScene(engine::Scene& scene)
{
    engine::GameObject& root = scene.CreateObject("ChapterDialog");
    engine::RectTransform::Require(root).Stretch();
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.SetSortOrder(CardSortOrder);
    // Nothing of the novel screen's interface shows through the card.
    canvas.SetRole(engine::CanvasRole::Cover);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0);

    engine::GameObject& back = root.CreateChild("Background");
    engine::RectTransform::Require(back).Stretch();
    back.AddComponent<engine::Image>().SetColor({0.02f, 0.02f, 0.05f, 1});
    auto& button = back.AddComponent<engine::Button>();
    // The whole card is the button: no pressed tint flashing over it.
    engine::ButtonTints tints;
    tints.Pressed = engine::Color::White();
    button.SetTints(tints);

    engine::GameObject& line = root.CreateChild("Rule");
    auto& lineTransform = engine::RectTransform::Require(line);
    lineTransform.SetSizeDelta({520, 3});
    lineTransform.SetAnchoredPosition({0, 0});
    auto& lineImage = line.AddComponent<engine::Image>();
    lineImage.SetColor({0.85f, 0.7f, 0.45f, 0.6f});
    // The rule sits where a thumb taps; the tap belongs to the card behind it.
    lineImage.SetReceivesClicks(engine::ClickReceiving::Ignores);

    engine::GameObject& label = root.CreateChild("Text");
    auto& labelTransform = engine::RectTransform::Require(label);
    labelTransform.SetSizeDelta({960, 600});
    auto& text = label.AddComponent<engine::RichTextLabel>();
    engine::TextStyle style;
    style.DefaultSize = 72;
    style.DefaultColor = {0.95f, 0.92f, 0.85f, 1};
    style.Horizontal = engine::HorizontalAlignment::Center;
    style.Vertical = engine::VerticalAlignment::Middle;
    style.LineSpacing = 1.1f;
    text.SetStyle(style);

    auto& manager = root.AddComponent<ChapterDialogSceneManager>();
    manager.background = &button;
    manager.canvasGroup = &group;
    manager.text = &text;
}

void RegisterChapterDialogScene(engine::World& world)
{
    world.RegisterScene(std::string(ChapterDialogSceneManager::Name()), &BuildChapterDialogScene);
}

}  // namespace oboro

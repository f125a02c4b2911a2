#include "backlog_dialog/BacklogSceneManager.h"

#include <algorithm>

#include "engine/ui/InputSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "novel/view/ViewSupport.h"
#include "structure/DialogFade.h"
#include "structure/GameContext.h"
#include "utils/ScreenLayout.h"

namespace oboro {

using namespace engine;

namespace {
// Lower than the 900 of the interstitial curtain, which therefore covers an open dialog.
constexpr int DialogSortOrder = 510;
// The rectangles are in canvas coordinates, also for children of the panel: the title at y 170
// starts 20 below the panel's top at 150. The viewport ends at 300 + 1200 = 1500, which leaves 44
// above the close button at 1544.
constexpr CanvasRect PanelRect{40, 150, 1000, 1560};
constexpr CanvasRect TitleRect{40, 170, 1000, 110};
constexpr CanvasRect ViewportRect{90, 300, 900, 1200};
constexpr CanvasRect CloseRect{340, 1544, 400, 144};
constexpr float NameSize = 42;
constexpr float TextSize = 46;
constexpr float TextLineSpacing = 1.3f;
// Much smaller than the gap after a text, so that a name reads as belonging to the line below it.
constexpr float GapAfterName = 6;
constexpr float GapAfterText = 40;
// How far an arrow key scrolls.
constexpr float ScrollStep = 180;

// The world's list the dialog shows at its next opening.
struct StoredBacklog {
    std::vector<Utils::BacklogItem> Items;
};

// A row: its label on a child, under a stack whose bottom padding is the
// gap after the row.
ObjectTemplate RowTemplate(float size, Color color, float lineSpacing, float gapAfter)
{
    // The sizes are captured by value because the template runs later, whenever a row is
    // instantiated. The label is built empty on a child, where AddRow looks for it.
    return [size, color, lineSpacing, gapAfter](GameObject& object) {
        RectTransform::Require(object);
        object.AddComponent<VerticalLayout>().SetPadding({0, 0, 0, gapAfter});
        GameObject& text = object.CreateChild("Text");
        RectTransform::Require(text);
        view::AddLabel(text, "", size, color, HorizontalAlignment::Left, VerticalAlignment::Top, lineSpacing);
    };
}
}  // namespace

// [SECTION] The world's list

void BacklogSceneManager::SetBacklog(World& world, std::vector<Utils::BacklogItem> backlog)
{
    ContextOf(world).Kept<StoredBacklog>().Items = std::move(backlog);
}

const std::vector<Utils::BacklogItem>& BacklogSceneManager::CurrentBacklog(World& world)
{
    return ContextOf(world).Kept<StoredBacklog>().Items;
}

bool IsBacklogDialogOpen(World& world) { return world.GetSceneByName(BacklogSceneManager::Name()) != nullptr; }

// [SECTION] Rows

void BacklogSceneManager::AddRow(const ObjectTemplate& rowTemplate, std::string_view text)
{
    GameObject& row = Object().GetWorld().Instantiate(rowTemplate, *rowParentContent);
    row.GetTransform().LocalScale = {1, 1, 1};
    auto* label = row.GetComponentInChildren<RichTextLabel>(true);
    if (label == nullptr) {
        throw std::logic_error("BacklogDialog : a row template without a label");
    }
    label->SetText(text);
    _rows.push_back(label);
}

void BacklogSceneManager::Init(const std::vector<Utils::BacklogItem>& backlog, const Argument& argument)
{
    for (std::size_t i = 0; i < backlog.size(); ++i) {
        const Utils::BacklogItem& item = backlog[i];
        if (!item.Name.empty()) {
            AddRow(nameRowTemplate, "【" + item.Name + "】");
        }
        AddRow(textRowTemplate, item.Text);
        int index = static_cast<int>(i);
        if (argument.OnJump && argument.CanJumpTo && argument.CanJumpTo(index)) {
            // The whole row takes the tap, over its label.
            GameObject& hit = _rows.back()->Object().CreateChild("Jump");
            RectTransform::Require(hit).Stretch();
            auto& image = hit.AddComponent<Image>();
            image.SetColor({0, 0, 0, 0});
            image.SetReceivesClicks(ClickReceiving::Receives);
            image.OnPointerClickAsObservable()
                .Subscribe([this, index](const Unit&) { Ask(index); })
                .AddTo(GetLifetime());
            _jumpRows.emplace_back(index, &image);
        }
    }
    if (auto* layout = rowParentContent->GetComponent<VerticalLayout>()) {
        layout->Arrange();
    }
    scrollView->ScrollToBottom();
}

void BacklogSceneManager::Ask(int index)
{
    if (!_open || questionBox == nullptr) {
        return;
    }
    _asked = index;
    _question = "この行まで戻りますか？";
    questionText->SetText(_question);
    questionBox->SetActive(true);
}

void BacklogSceneManager::Answer(bool yes)
{
    int asked = _asked;
    _asked = -1;
    _question.clear();
    if (questionBox != nullptr) {
        questionBox->SetActive(false);
    }
    if (yes && asked >= 0) {
        _jumpStream.OnNext(asked);
    }
}

void BacklogSceneManager::TapItem(int index)
{
    for (const auto& [item, image] : _jumpRows) {
        if (item == index) {
            image->NotifyPointerClick();
        }
    }
}

// The half unit absorbs rounding: with a maximum of 1000, 999.6 counts as the end and 999.4 does
// not. A list that fits its viewport has nothing to scroll and is at its end from the start.
bool BacklogSceneManager::IsAtEnd() const { return scrollView->ScrollPosition() >= scrollView->MaxScroll() - 0.5f; }

bool BacklogSceneManager::IsInFront() const
{
    return view::IsInFront(Object(), *scrollView->Object().GetComponent<RectTransform>());
}

// [SECTION] Procedure

void BacklogSceneManager::OnWheel(const WheelEvent& event)
{
    // The scroll view moves the list after this; at the end already, a turn
    // down closes instead.
    if (_open && event.Amount.Y < 0 && IsAtEnd() && IsInFront()) {
        // Closing is just signalled here; Procedure, which waits on this stream, carries it out.
        _closeStream.OnNext();
    }
}

void BacklogSceneManager::OnKey(const KeyEvent& event)
{
    if (!_open || !event.Down || !IsInFront()) {
        return;
    }
    float page = scrollView->Object().GetComponent<RectTransform>()->Rect().Height * 0.8f;
    float position = scrollView->ScrollPosition();
    switch (event.Key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        if (!_question.empty()) {
            Answer(false);
        } else {
            _closeStream.OnNext();
        }
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        // The question of a tapped line is answered by its own buttons.
        if (_question.empty()) {
            _closeStream.OnNext();
        }
        break;
    case SDLK_PAGEDOWN:
        if (IsAtEnd() && !event.Repeat) {
            _closeStream.OnNext();
        } else {
            scrollView->ScrollTo(position + page);
        }
        break;
    case SDLK_DOWN:
        scrollView->ScrollTo(position + ScrollStep);
        break;
    case SDLK_PAGEUP:
        scrollView->ScrollTo(position - page);
        break;
    case SDLK_UP:
        scrollView->ScrollTo(position - ScrollStep);
        break;
    default:
        break;
    }
}

Task<> BacklogSceneManager::Procedure(Argument argument, CancellationSource ctx)
{
    Init(CurrentBacklog(Object().GetWorld()), argument);
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration);
    _open = true;
    CompositeDisposable inputs;
    if (input != nullptr) {
        inputs.Add(input->OnKeyAsObservable().Subscribe([this](const KeyEvent& event) { OnKey(event); }));
        inputs.Add(input->OnWheelAsObservable().Subscribe([this](const WheelEvent& event) { OnWheel(event); }));
    }
    {
        Task<> backdrop = DialogFade::WaitForBackdrop(menuBackImages, ctx.Token());
        Task<Unit> key = FirstAsync(_closeStream.AsObservable(), ctx.Token());
        Task<int> jump = FirstAsync(_jumpStream.AsObservable(), ctx.Token());
        try {
            if (co_await WhenAny(backdrop, key, jump) == 2 && argument.OnJump) {
                argument.OnJump(jump.Result());
            }
        } catch (...) {
            _open = false;
            throw;
        }
    }
    _open = false;
    inputs.Dispose();
    view::PlayEffect(audio, "SE/ClickNo", "BacklogDialog");
    co_await DialogFade::Close(*this, *canvasGroup, argument.TransitionDuration);
}

// [SECTION] Scene

void BuildBacklogDialogScene(Scene& scene, const BacklogDialogServices& services)
{
    using namespace view;
    GameObject& root = scene.CreateObject("BacklogDialog");
    RectTransform::Require(root).Stretch();
    root.AddComponent<Canvas>().SetSortOrder(DialogSortOrder);
    auto& group = root.AddComponent<CanvasGroup>();
    group.SetAlpha(0);

    GameObject& back = AddFill(root, "MenuBack");
    auto& backImage = back.AddComponent<Image>();
    backImage.SetColor(Palette::Dim);

    // The panel takes taps itself, so reading the list never closes it.
    GameObject& panel = AddBox(root, "Panel", PanelRect);
    AddPanelImage(panel, Palette::Panel, ClickReceiving::Receives);
    GameObject& rule = AddBox(panel, "Rule", {PanelRect.X, PanelRect.Y, PanelRect.Width, 6});
    auto& ruleImage = rule.AddComponent<Image>();
    ruleImage.SetColor(Palette::Lantern);
    ruleImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& title = AddBox(panel, "Title", TitleRect);
    AddLabel(title, "バックログ", 56, Palette::Text, HorizontalAlignment::Center, VerticalAlignment::Middle);

    GameObject& listObject = AddBox(panel, "List", ViewportRect);
    auto& scroll = listObject.AddComponent<ScrollView>();
    auto& stack = scroll.Content().AddComponent<VerticalLayout>();
    stack.SetPadding({0, 0, 8, 24});

    GameObject& closeObject = AddBox(panel, "Close", CloseRect);
    MakeButton(closeObject, Palette::Mist, "閉じる", 46);
    auto* closeImage = closeObject.GetComponent<Image>();

    // The question a tapped row asks, over everything.
    GameObject& question = Layout::AddBox(root, "Question", {0, 0, 1080, 1920});
    Layout::AddImage(question, "Backdrop", {0, 0, 1080, 1920}, Layout::Backdrop, true);
    Layout::AddImage(question, "Panel", {90, 700, 900, 480}, Layout::Panel, true);
    auto& questionText = Layout::AddLabel(question, "Text", {130, 730, 820, 250}, "", 48);
    auto& yes = Layout::AddButton(question, "Yes", {140, 1010, 360, 140}, "はい", 48, Layout::Lantern);
    auto& no = Layout::AddButton(question, "No", {580, 1010, 360, 140}, "いいえ", 48);
    question.SetActive(false);

    auto& manager = root.AddComponent<BacklogSceneManager>();
    yes.OnClickAsObservable().Subscribe([&manager](const Unit&) { manager.Answer(true); }).AddTo(manager.GetLifetime());
    no.OnClickAsObservable().Subscribe([&manager](const Unit&) { manager.Answer(false); }).AddTo(manager.GetLifetime());
    manager.questionBox = &question;
    manager.questionText = &questionText;
    manager.canvasGroup = &group;
    manager.menuBackImages = {&backImage, closeImage};
    manager.nameRowTemplate = RowTemplate(NameSize, Palette::LanternText, 1.0f, GapAfterName);
    manager.textRowTemplate = RowTemplate(TextSize, Palette::Text, TextLineSpacing, GapAfterText);
    manager.scrollView = &scroll;
    manager.rowParentContent = &scroll.Content();
    manager.audio = services.Audio;
    manager.input = services.Input;
}

void RegisterBacklogDialogScene(World& world, const BacklogDialogServices& services)
{
    // The services are captured by value because the builder runs later, when the scene is loaded;
    // what their pointers refer to must still exist then.
    world.RegisterScene(std::string(BacklogSceneManager::Name()),
                        [services](Scene& scene) { BuildBacklogDialogScene(scene, services); });
}

// [SECTION] BacklogSelectButton

void BacklogSelectButton::Start()
{
    // Without a Button on the same object nothing is subscribed. The subscription belongs to the
    // component's lifetime, so the captured pointer is not used after it.
    if (auto* button = GetComponent<Button>()) {
        GetLifetime().Own(button->OnClickAsObservable().Subscribe([this](Unit) { OnClick().Forget(); }));
    }
}

Task<> BacklogSelectButton::OnClick()
{
    if (_opening || IsBacklogDialogOpen(Object().GetWorld())) {
        co_return;
    }
    _opening = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{_opening};
    view::PlayEffect(audio, "SE/ClickYes", "BacklogSelectButton");
    CancellationSource source;
    GetLifetime().Own(source);
    BacklogSceneManager::Subscription scene = co_await BacklogSceneManager::LoadScene(Object().GetWorld());
    BacklogArgument argument;
    argument.TransitionDuration = 0.2f;
    co_await BacklogSceneManager::I(*this).Procedure(argument, source);
}

}  // namespace oboro

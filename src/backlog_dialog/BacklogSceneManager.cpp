#include "backlog_dialog/BacklogSceneManager.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/ui/InputSystem.h"
#include "novel/view/ViewSupport.h"
#include "structure/DialogFade.h"

namespace oboro {

using namespace engine;

namespace {
constexpr int DialogSortOrder = 510;
constexpr CanvasRect PanelRect{40, 150, 1000, 1560};
constexpr CanvasRect TitleRect{40, 170, 1000, 110};
constexpr CanvasRect ViewportRect{90, 300, 900, 1200};
constexpr CanvasRect CloseRect{340, 1544, 400, 144};
constexpr float NameSize = 42;
constexpr float TextSize = 46;
constexpr float TextLineSpacing = 1.3f;
constexpr float GapAfterName = 6;
constexpr float GapAfterText = 40;
// How far one key press (or wheel step) scrolls.
constexpr float ScrollStep = 180;

// The class-wide list the dialog shows at its next opening.
std::vector<Utils::BacklogItem>& StoredBacklog()
{
    static std::vector<Utils::BacklogItem> backlog;
    return backlog;
}

void PlayEffect(AudioManager* audio, std::string_view key)
{
    if (audio == nullptr) {
        return;
    }
    try {
        audio->PlayEffect(key);
    } catch (const std::exception& error) {
        Log::Warning(std::string("BacklogDialog : ") + error.what());
    }
}

ObjectTemplate RowTemplate(float size, Color color, float lineSpacing)
{
    return [size, color, lineSpacing](GameObject& object) {
        RectTransform::Require(object);
        view::AddLabel(object, "", size, color, HorizontalAlignment::Left, VerticalAlignment::Top, lineSpacing);
    };
}
}  // namespace

// [SECTION] The class-wide list

void BacklogSceneManager::SetBacklog(std::vector<Utils::BacklogItem> backlog) { StoredBacklog() = std::move(backlog); }
const std::vector<Utils::BacklogItem>& BacklogSceneManager::CurrentBacklog() { return StoredBacklog(); }
void BacklogSceneManager::ClearBacklog() { StoredBacklog().clear(); }

bool IsBacklogDialogOpen()
{
    World* world = World::TryCurrent();
    Scene* scene = world != nullptr ? world->GetSceneByName(BacklogSceneManager::Name()) : nullptr;
    return scene != nullptr;
}

// [SECTION] Rows

RichTextLabel& BacklogSceneManager::AddRow(const ObjectTemplate& rowTemplate, std::string_view text)
{
    GameObject& row = Object().GetWorld().Instantiate(rowTemplate, *rowParentContent);
    row.GetTransform().LocalScale = {1, 1, 1};
    auto* label = row.GetComponentInChildren<RichTextLabel>(true);
    if (label == nullptr) {
        throw std::logic_error("BacklogDialog : a row template without a label");
    }
    label->SetText(text);
    _rows.push_back(label);
    return *label;
}

void BacklogSceneManager::Init(const std::vector<Utils::BacklogItem>& backlog)
{
    for (const Utils::BacklogItem& item : backlog) {
        if (!item.Name.empty()) {
            AddRow(nameRowTemplate, "【" + item.Name + "】");
            _rowIsName.push_back(true);
        }
        AddRow(textRowTemplate, item.Text);
        _rowIsName.push_back(false);
    }
    LayOutRows();
    ScrollTo(MaxScroll());
}

float BacklogSceneManager::MeasureRow(RichTextLabel& row, float width) const
{
    const TextStyle& style = row.Style();
    if (fonts != nullptr) {
        return LayoutRichText(row.Text(), style, width, 0, *fonts).Size.Y;
    }
    // No fonts to measure with: full-width characters of the row's size.
    float perLine = std::max(1.0f, std::floor(width / style.DefaultSize));
    std::size_t characters = view::Utf16Length(row.Text());
    float lines = std::max(1.0f, std::ceil(static_cast<float>(characters) / perLine));
    return lines * style.DefaultSize * 1.3f * style.LineSpacing;
}

// Rows top to bottom in the content, each as tall as its text.
void BacklogSceneManager::LayOutRows()
{
    float width = viewport->Rect().Width;
    float top = 0;
    _rowTops.clear();
    _rowHeights.clear();
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        RichTextLabel& row = *_rows[i];
        float height = std::ceil(MeasureRow(row, width));
        auto& transform = *row.Object().GetComponent<RectTransform>();
        transform.SetAnchors({0, 1}, {1, 1});
        transform.SetPivot({0.5f, 1});
        transform.SetAnchoredPosition({0, -top});
        transform.SetSizeDelta({0, height});
        _rowTops.push_back(top);
        _rowHeights.push_back(height);
        top += height + (_rowIsName[i] ? GapAfterName : GapAfterText);
    }
    _contentHeight = _rows.empty() ? 0 : top - GapAfterText;
    auto& content = *rowParentContent->GetComponent<RectTransform>();
    content.SetAnchors({0, 1}, {1, 1});
    content.SetPivot({0.5f, 1});
    content.SetSizeDelta({0, _contentHeight});
}

float BacklogSceneManager::MaxScroll() const
{
    return std::max(0.0f, _contentHeight - viewport->Rect().Height);
}

void BacklogSceneManager::ScrollTo(float offset)
{
    _scroll = std::clamp(offset, 0.0f, MaxScroll());
    rowParentContent->GetComponent<RectTransform>()->SetAnchoredPosition({0, _scroll});
    ShowRowsInView();
}

// Rows that do not fit wholly in the viewport are hidden, so nothing draws
// outside the list.
void BacklogSceneManager::ShowRowsInView()
{
    float bottom = _scroll + viewport->Rect().Height;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        bool inside = _rowTops[i] >= _scroll - 0.5f && _rowTops[i] + _rowHeights[i] <= bottom + 0.5f;
        _rows[i]->Object().SetActive(inside);
    }
}

void BacklogSceneManager::OnWheel(const WheelEvent& event)
{
    if (!_open) {
        return;
    }
    if (event.Amount.Y < 0 && _scroll >= MaxScroll() - 0.5f) {
        _closeStream.OnNext();
        return;
    }
    ScrollTo(_scroll - event.Amount.Y * ScrollStep);
}

void BacklogSceneManager::OnDrag(const PointerEvent& event)
{
    if (_open) {
        ScrollTo(_scroll - event.Delta.Y);
    }
}

// [SECTION] Procedure

void BacklogSceneManager::OnKey(const KeyEvent& event)
{
    if (!_open || !event.Down || !view::IsInFront(Object(), *viewport)) {
        return;
    }
    bool atEnd = _scroll >= MaxScroll() - 0.5f;
    switch (event.Key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        _closeStream.OnNext();
        break;
    case SDLK_PAGEDOWN:
        if (atEnd && !event.Repeat) {
            _closeStream.OnNext();
        } else {
            ScrollTo(_scroll + viewport->Rect().Height * 0.8f);
        }
        break;
    case SDLK_DOWN:
        ScrollTo(_scroll + ScrollStep);
        break;
    case SDLK_PAGEUP:
        ScrollTo(_scroll - viewport->Rect().Height * 0.8f);
        break;
    case SDLK_UP:
        ScrollTo(_scroll - ScrollStep);
        break;
    default:
        break;
    }
}

Task<> BacklogSceneManager::Procedure(Argument argument, CancellationSource ctx)
{
    Init(StoredBacklog());
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration);
    _open = true;
    Disposable keys;
    if (input != nullptr) {
        keys = input->OnKeyAsObservable().Subscribe([this](const KeyEvent& event) { OnKey(event); });
    }
    {
        Task<> backdrop = DialogFade::WaitForBackdrop(menuBackImages, ctx.Token());
        Task<Unit> key = FirstAsync(_closeStream.AsObservable(), ctx.Token());
        try {
            co_await WhenAny(backdrop, key);
        } catch (...) {
            _open = false;
            throw;
        }
    }
    _open = false;
    PlayEffect(audio, "SE/ClickNo");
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
    panel.AddComponent<Image>().SetColor(Palette::Panel);
    GameObject& rule = AddBox(panel, "Rule", {PanelRect.X, PanelRect.Y, PanelRect.Width, 6});
    auto& ruleImage = rule.AddComponent<Image>();
    ruleImage.SetColor(Palette::Lantern);
    ruleImage.SetReceivesClicks(ClickReceiving::Ignores);
    GameObject& title = AddBox(panel, "Title", TitleRect);
    AddLabel(title, "バックログ", 56, Palette::Text, HorizontalAlignment::Center, VerticalAlignment::Middle);

    GameObject& viewportObject = AddBox(panel, "Viewport", ViewportRect);
    GameObject& content = viewportObject.CreateChild("Content");
    RectTransform::Require(content);

    GameObject& closeObject = AddBox(panel, "Close", CloseRect);
    MakeButton(closeObject, Palette::Mist, "閉じる", 46);
    auto* closeImage = closeObject.GetComponent<Image>();

    auto& manager = root.AddComponent<BacklogSceneManager>();
    manager.canvasGroup = &group;
    manager.menuBackImages = {&backImage, closeImage};
    manager.nameRowTemplate = RowTemplate(NameSize, Palette::LanternText, 1.0f);
    manager.textRowTemplate = RowTemplate(TextSize, Palette::Text, TextLineSpacing);
    manager.rowParentContent = &content;
    manager.viewport = viewportObject.GetComponent<RectTransform>();
    manager.audio = services.Audio;
    manager.input = services.Input;
    manager.fonts = services.Fonts;
}

void RegisterBacklogDialogScene(World& world, const BacklogDialogServices& services)
{
    world.RegisterScene(std::string(BacklogSceneManager::Name()),
                        [services](Scene& scene) { BuildBacklogDialogScene(scene, services); });
}

// [SECTION] BacklogSelectButton

void BacklogSelectButton::Start()
{
    if (auto* button = GetComponent<Button>()) {
        GetLifetime().Own(button->OnClickAsObservable().Subscribe([this](Unit) { OnClick().Forget(); }));
    }
}

Task<> BacklogSelectButton::OnClick()
{
    if (_opening || IsBacklogDialogOpen()) {
        co_return;
    }
    _opening = true;
    struct Reset {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{_opening};
    PlayEffect(audio, "SE/ClickYes");
    CancellationSource source;
    GetLifetime().Own(source);
    BacklogSceneManager::Subscription scene = co_await BacklogSceneManager::LoadScene();
    BacklogArgument argument;
    argument.TransitionDuration = 0.2f;
    co_await BacklogSceneManager::I().Procedure(argument, source);
}

}  // namespace oboro

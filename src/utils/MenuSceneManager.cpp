#include "utils/MenuSceneManager.h"

#include "engine/core/Log.h"
#include "novel/view/EndingViews.h"
#include "structure/DialogFade.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/GameData.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/ItemListPanel.h"
#include "utils/MenuButtons.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 500;
// Position, then size: the panel spans 60 to 1020 across and 260 to 1660 down. Both button columns
// have to fit inside it, with the close button below the last row.
constexpr engine::CanvasRect PanelRect{60, 260, 960, 1400};
constexpr float ButtonWidth = 400;
constexpr float ButtonHeight = 150;
// Distance from one row's top to the next; with a height of 150 it leaves a gap of 30.
constexpr float ButtonPitch = 180;
constexpr float LeftColumn = 120;
constexpr float RightColumn = 560;
constexpr float FirstRow = 420;

// Gives canvas coordinates, not offsets within the panel. Cell(4, 1) is {560, 420 + 180 * 4 =
// 1140, 400, 150}, which ends at 1290, clear of the close button at 1440. A column other than 0
// means the right one.
engine::CanvasRect Cell(int row, int column)
{
    return {column == 0 ? LeftColumn : RightColumn, FirstRow + ButtonPitch * static_cast<float>(row), ButtonWidth,
            ButtonHeight};
}

// A panel over the menu: a backdrop, a frame with a heading and a close
// button. Returns the panel object; its two close images go to `backs`.
engine::GameObject& AddPanel(engine::GameObject& root, const char* name, std::string_view heading,
                             std::vector<engine::Image*>& backs)
{
    engine::GameObject& panel = Layout::AddBox(root, name, engine::ReferenceCanvasRect());
    backs.push_back(&Layout::AddImage(panel, "Back", engine::ReferenceCanvasRect(), Layout::Backdrop, true));
    // The frame is left out of `backs`, so a tap on the panel's own surface is not a request to
    // close.
    Layout::AddImage(panel, "Frame", {60, 150, 960, 1590}, Layout::Panel, true);
    Layout::AddLabel(panel, "Heading", {60, 174, 960, 100}, heading, 60, Layout::Warm);
    auto& close = Layout::AddButton(panel, "Close", {340, 1568, 400, 144}, "閉じる", 52);
    // The close button is wired through its image, so PanelButton handles it exactly like a
    // backdrop tap.
    backs.push_back(close.Object().GetComponent<engine::Image>());
    return panel;
}

std::string CreditsMarkup(const GameServices& services)
{
    try {
        return CreditsContent::Parse(ReadDataText(services, CreditsPath)).ToMarkup();
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(CreditsPath) + " cannot be read: " + error.what());
        return "クレジットを読み込めませんでした";
    }
}

constexpr const char* AboutStreamingMarkup =
    "このゲームは、配信や動画でご紹介いただけます。\n\n"
    "・収益化された配信や動画でもかまいません。\n"
    "・タイトル「朧灯綺譚」を明記してください。\n"
    "・結末に触れる場面では、ネタバレの注意をお願いします。\n\n"
    "ご紹介いただけると、とてもうれしいです。";

}  // namespace

void MenuSceneManager::Start() { canvasGroup->SetAlpha(0); }

engine::Task<> MenuSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    _entry = DialogsOf(*this).Enter(std::string(SceneName));
    engine::CancellationSource closing = engine::CancellationSource::CreateLinked(ctx.Token());
    chapterSelectButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { SelectChapterSelectButton().Forget(); })
        .AddTo(GetLifetime());
    _chapterSelectStream
        .AsObservable()
        .Subscribe([closing, onChapterMove = argument.OnChapterMove](const std::string& path) mutable {
            engine::Log::Warning("MenuSceneManager Cancelled");
            if (onChapterMove) {
                onChapterMove(path);
            }
            closing.Cancel();
        })
        .AddTo(GetLifetime());
    for (auto [button, action] : {std::pair{saveButton, argument.OnSave}, std::pair{loadButton, argument.OnLoad}}) {
        if (button == nullptr) {
            continue;
        }
        button->Object().SetActive(static_cast<bool>(action));
        if (action) {
            button->OnClickAsObservable()
                .Subscribe([closing, action = action](const engine::Unit&) mutable {
                    action();
                    closing.Cancel();
                })
                .AddTo(GetLifetime());
        }
    }
    if (titleButton != nullptr) {
        titleButton->Object().SetActive(!argument.OverTitle);
    }
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration, closing.Token());
    co_await WaitForClose(ServicesOf(*this), menuBackImages, _entry, closing.Token());
    ServicesOf(*this).PlayEffect("SE/ClickNo");
    if (argument.OnFadeOut) {
        argument.OnFadeOut();
    }
    co_await DialogFade::Close(*this, *canvasGroup, argument.TransitionDuration, closing.Token());
}

engine::Task<> MenuSceneManager::SelectChapterSelectButton()
{
    // `open` stays in the coroutine frame until the chapter select ends, so a second tap meanwhile
    // gets nothing and returns.
    auto open = _chapterSelect.TryOpen();
    if (!open) {
        co_return;
    }
    co_await OpenChapterSelectFor(*this, _chapterSelectStream, {}, {});
}

void MenuSceneManager::Build(engine::Scene& scene)
{
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "Menu", SortOrder);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0);
    auto& backdrop = Layout::AddImage(root, "MenuBack", engine::ReferenceCanvasRect(), Layout::Backdrop, true);
    engine::GameObject& panel = Layout::AddImage(root, "Panel", PanelRect, Layout::Panel, true).Object();
    Layout::AddLabel(panel, "Heading", {PanelRect.X, PanelRect.Y + 30, PanelRect.Width, 100}, "メニュー", 64,
                     Layout::Warm);

    auto& chapterSelect = Layout::AddButton(panel, "ChapterSelect", Cell(0, 0), "章を選ぶ", 48, Layout::Lantern);
    auto& items = Layout::AddButton(panel, "ItemList", Cell(0, 1), "持ち物", 48);
    auto& credits = Layout::AddButton(panel, "Credit", Cell(1, 0), "クレジット", 48);
    auto& streaming = Layout::AddButton(panel, "AboutStreaming", Cell(1, 1), "配信について", 48);
    auto& share = Layout::AddButton(panel, "Tweet", Cell(2, 0), "シェア", 48);
    auto& mute = Layout::AddButton(panel, "Mute", Cell(2, 1), MuteButton::MuteCaption, 48);
    auto& review = Layout::AddButton(panel, "Review", Cell(3, 0), "レビュー", 48);
    auto& report = Layout::AddButton(panel, "BugReport", Cell(3, 1), "不具合報告", 48);
    auto& privacy = Layout::AddButton(panel, "PrivacyPolicy", Cell(4, 0), "プライバシー", 48);
    auto& title = Layout::AddButton(panel, "Title", Cell(4, 1), "タイトルへ", 48);
    auto& save = Layout::AddButton(panel, "Save", Cell(5, 0), "セーブ", 48);
    auto& load = Layout::AddButton(panel, "Load", Cell(5, 1), "ロード", 48);
    auto& close = Layout::AddButton(panel, "Close", {340, 1500, 400, 144}, "閉じる", 52);

    share.Object().AddComponent<TweetButton>();
    mute.Object().AddComponent<MuteButton>();
    review.Object().AddComponent<ReviewButton>();
    report.Object().AddComponent<BugReportButton>();
    privacy.Object().AddComponent<PrivacyPolicyButton>();
    title.Object().AddComponent<MenuTitleButton>();

    // The panels draw over the menu: made last.
    std::vector<engine::Image*> creditBacks;
    engine::GameObject& creditPanel = AddPanel(root, "CreditDialog", "クレジット", creditBacks);
    // The credits are longer than the panel: they scroll.
    engine::ScrollView& creditList = Layout::AddScrollList(creditPanel, "List", {120, 300, 840, 1240});
    // The row is the label itself, so the list's layout makes it as tall as the text.
    auto& creditText = Layout::AddListRow(creditList, "Text", 100).AddComponent<engine::RichTextLabel>();
    engine::TextStyle creditStyle;
    creditStyle.DefaultSize = 38;
    creditStyle.Horizontal = engine::HorizontalAlignment::Center;
    creditStyle.LineSpacing = 1.2f;
    creditText.SetStyle(creditStyle);
    creditText.SetText(CreditsMarkup(ServicesOf(scene.GetWorld())));
    auto& creditButton = credits.Object().AddComponent<CreditButton>();
    creditButton.dialog = &creditPanel;
    creditButton.backImages = creditBacks;

    std::vector<engine::Image*> streamingBacks;
    engine::GameObject& streamingPanel = AddPanel(root, "AboutStreamingDialog", "配信について", streamingBacks);
    Layout::AddLabel(streamingPanel, "Text", {120, 320, 840, 1200}, AboutStreamingMarkup, 46, Layout::Text,
                     engine::HorizontalAlignment::Left, engine::VerticalAlignment::Top);
    auto& streamingButton = streaming.Object().AddComponent<AboutStreamingButton>();
    streamingButton.aboutStreamingDialog = &streamingPanel;
    streamingButton.backImages = streamingBacks;

    std::vector<engine::Image*> itemBacks;
    engine::GameObject& itemPanel = AddPanel(root, "ItemListDialog", "持ち物", itemBacks);
    engine::ScrollView& list = Layout::AddScrollList(itemPanel, "List", {100, 300, 880, 1240});
    auto& empty = Layout::AddLabel(itemPanel, "Empty", {100, 330, 880, 200}, "まだ何も持っていない", 44, Layout::SoftText);
    auto& itemList = itemPanel.AddComponent<ItemListManager>();
    itemList.itemDB = LoadItemDB(ServicesOf(scene.GetWorld()));
    itemList.itemContainer = &list;
    itemList.emptyNotice = &empty.Object();
    auto& itemButton = items.Object().AddComponent<ItemListButton>();
    itemButton.itemListDialog = &itemPanel;
    itemButton.backImages = itemBacks;

    auto& manager = root.AddComponent<MenuSceneManager>();
    manager.canvasGroup = &group;
    manager.menuBackImages = {&backdrop, close.Object().GetComponent<engine::Image>()};
    manager.chapterSelectButton = &chapterSelect;
    manager.saveButton = &save;
    manager.loadButton = &load;
    manager.titleButton = &title;
}

}  // namespace oboro

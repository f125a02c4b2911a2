#include "utils/ChapterSelectSceneManager.h"

#include "engine/ui/ScrollView.h"

#include "structure/DialogFade.h"
#include "utils/GameData.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/SaveCatalogue.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 600;
constexpr engine::CanvasRect PanelRect{60, 150, 960, 1590};
constexpr float RowHeight = 136;
// Eight rows and a half show, so the list reads as one that scrolls.
constexpr engine::CanvasRect ListRect{120, 290, 840, 1250};

}  // namespace

engine::Task<> OpenChapterSelectFor(engine::Component& opener, engine::Subject<std::string>& picks,
                                    std::function<void()> onLoaded, std::function<void()> onFadeOut)
{
    ServicesOf(opener).PlayEffect("SE/ClickYes");
    engine::CancellationSource source;
    engine::Disposable picked = picks.AsObservable().Subscribe([source](const std::string&) mutable { source.Cancel(); });
    auto dialog = co_await ChapterSelectSceneManager::LoadScene(opener.Object().GetWorld());
    if (onLoaded) {
        onLoaded();
    }
    ChapterSelectArgument argument;
    argument.TransitionDuration = 0.2f;
    argument.OnClickEvent =
        GuardedBy(opener.GetLifetime().Token(), [&picks](const std::string& path) { picks.OnNext(path); });
    argument.OnFadeOut = std::move(onFadeOut);
    co_await ChapterSelectSceneManager::I(opener).Procedure(std::move(argument), source);
}

engine::Task<> ChapterSelectSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    _entry = DialogsOf(*this).Enter(std::string(SceneName));
    for (ChapterMoveButton* button : moveButtons) {
        button->OnClickAsObservable()
            .Subscribe([callback = argument.OnClickEvent](const std::string& path) {
                if (callback) {
                    callback(path);
                }
            })
            .AddTo(GetLifetime());
    }
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration);
    co_await WaitForClose(ServicesOf(*this), menuBackImages, _entry, ctx.Token(),
                          Object().GetComponentInChildren<engine::ScrollView>());
    ServicesOf(*this).PlayEffect("SE/ClickNo");
    if (argument.OnFadeOut) {
        argument.OnFadeOut();
    }
    co_await DialogFade::Close(*this, *canvasGroup, argument.TransitionDuration);
}

void ChapterSelectSceneManager::Build(engine::Scene& scene)
{
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "ChapterSelectDialog", SortOrder);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0);
    auto& backdrop = Layout::AddImage(root, "MenuBack", engine::ReferenceCanvasRect(), Layout::Backdrop, true);
    engine::GameObject& panel = Layout::AddImage(root, "Panel", PanelRect, Layout::Panel, true).Object();
    Layout::AddLabel(panel, "Heading", {PanelRect.X, PanelRect.Y + 24, PanelRect.Width, 100}, "章を選ぶ", 60,
                     Layout::Warm);
    engine::ScrollView& list = Layout::AddScrollList(panel, "List", ListRect);
    auto& close = Layout::AddButton(panel, "Close", {340, 1568, 400, 144}, "閉じる", 52);

    auto& manager = root.AddComponent<ChapterSelectSceneManager>();
    manager.canvasGroup = &group;
    manager.menuBackImages = {&backdrop, close.Object().GetComponent<engine::Image>()};

    std::vector<ChapterEntry> chapters = LoadChapterList(ServicesOf(scene.GetWorld()));
    if (chapters.empty()) {
        // Without a readable list the story can still be started over.
        chapters.push_back({std::string(SaveCatalogue::FirstChapter), "序章"});
    }
    for (const ChapterEntry& chapter : chapters) {
        engine::GameObject& row = Layout::AddListRow(list, chapter.chapterPath, RowHeight);
        engine::CanvasRect rect = engine::RectTransform::Require(row).Rect();
        row.AddComponent<engine::Image>().SetColor(Layout::Mist);
        row.AddComponent<engine::Button>();
        Layout::AddLabel(row, "Label", rect, chapter.caption, 46);
        auto& move = row.AddComponent<ChapterMoveDialogButton>();
        move.chapterPath = chapter.chapterPath;
        move.DecideLock();
        manager.moveButtons.push_back(&move);
    }
}

}  // namespace oboro

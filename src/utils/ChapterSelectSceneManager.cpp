#include "utils/ChapterSelectSceneManager.h"

#include "engine/ui/ScrollView.h"

#include "structure/DialogFade.h"
#include "utils/GameData.h"
#include "structure/GameContext.h"
#include "novel/ProgressStore.h"
#include "title/StoryProgress.h"
#include "utils/EncryptedPreferences.h"
#include "utils/GameServices.h"
#include "utils/QuestionBox.h"
#include "utils/SaveCatalogue.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 600;
constexpr engine::CanvasRect PanelRect{60, 150, 960, 1590};
// A thumb's height (144 canvas px); seven rows and a half show, so the list
// reads as one that scrolls.
constexpr float RowHeight = 144;
constexpr engine::CanvasRect ListRect{120, 290, 840, 1240};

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

bool IsStoryInProgress()
{
    return EncryptedPreferences::HasKey(SaveCatalogue::ChapterKey);
}

engine::Task<> ChapterSelectSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    _entry = DialogsOf(*this).Enter(std::string(SceneName));
    for (std::size_t i = 0; i < moveButtons.size(); ++i) {
        moveButtons[i]->OnClickAsObservable()
            .Subscribe([this, i, callback = argument.OnClickEvent](const std::string& path) {
                if (!callback) {
                    return;
                }
                // Replaying a chapter leaves the story on its way: asked first.
                if (question != nullptr && IsStoryInProgress()) {
                    question->Ask(ReplayQuestion(i < captions.size() ? captions[i] : path),
                                  [callback, path] { callback(path); });
                } else {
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

    const GameServices& services = ServicesOf(scene.GetWorld());
    std::vector<ChapterEntry> chapters = LoadChapterList(services);
    if (chapters.empty()) {
        // Without a readable list the story can still be started over.
        chapters.push_back({std::string(SaveCatalogue::FirstChapter), "序章"});
    }
    std::vector<ChapterOutline> outlines;
    if (services.Resources != nullptr) {
        outlines = ReadStoryOutline(*services.Resources, chapters);
    }
    ReadLines read = LoadReadLines();
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterEntry& chapter = chapters[i];
        engine::GameObject& row = Layout::AddListRow(list, chapter.chapterPath, RowHeight);
        engine::CanvasRect rect = engine::RectTransform::Require(row).Rect();
        row.AddComponent<engine::Image>().SetColor(Layout::Mist);
        row.AddComponent<engine::Button>();
        Layout::AddLabel(row, "Label", {rect.X + 30, rect.Y, rect.Width - 330, rect.Height}, chapter.caption, 46,
                         Layout::Text, engine::HorizontalAlignment::Left);
        auto& move = row.AddComponent<ChapterMoveDialogButton>();
        move.chapterPath = chapter.chapterPath;
        move.DecideLock();
        std::string mark = i < outlines.size() && !move.IsLocked() ? MarkText(MarkOf(outlines[i], read)) : "";
        manager.marks.push_back(&Layout::AddLabel(row, "Mark", {rect.X + rect.Width - 300, rect.Y, 276, rect.Height},
                                                  mark, 30, Layout::Warm, engine::HorizontalAlignment::Right));
        manager.moveButtons.push_back(&move);
        manager.captions.push_back(chapter.caption);
    }
    // Over the list and its close button: asked before a chapter replaces the story.
    manager.question = &QuestionBox::Build(root);
}

std::string ChapterSelectSceneManager::ReplayQuestion(const std::string& caption)
{
    return "「" + caption + "」を\n始めから読みますか？\n<size=34>いま読んでいる物語は、この章の始めに戻ります。</size>";
}

}  // namespace oboro

#include "title/ExtrasSceneManager.h"

#include <SDL_keycode.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/storage/ResourceRoot.h"
#include "novel/ProgressStore.h"
#include "structure/DialogFade.h"
#include "structure/GameContext.h"
#include "title/StoryProgress.h"
#include "utils/Collection.h"
#include "utils/GameData.h"
#include "utils/GameServices.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 600;
constexpr engine::CanvasRect PanelRect{60, 150, 960, 1590};
constexpr engine::CanvasRect EndingsTabRect{100, 180, 428, 144};
constexpr engine::CanvasRect GalleryTabRect{552, 180, 428, 144};  // 24 px apart
constexpr engine::CanvasRect CountRect{100, 340, 880, 64};
constexpr engine::CanvasRect ListRect{100, 420, 880, 1120};
constexpr engine::CanvasRect CloseRect{340, 1568, 400, 144};
constexpr float EndingRowHeight = 260;
constexpr float StillWidth = 135;
constexpr float StillHeight = 240;
constexpr int Columns = 3;
constexpr float CellWidth = 272;
constexpr float CellHeight = 484;
constexpr float CellGap = 32;
// An ending or picture not reached yet: a dim panel in the mist's colour.
constexpr engine::Color Hidden{0.1f, 0.12f, 0.2f, 1};

// The picture of `path` as small as it is drawn (a picture of its own, so
// the full-size one need not stay), or null when it does not load.
const engine::Sprite* Thumbnail(const GameServices& services, const std::string& path, float width, float height)
{
    if (services.Sprites == nullptr || services.Resources == nullptr) {
        return nullptr;
    }
    try {
        // On the web page a chapter's pictures may still be on their way:
        // the cell shows without its picture until they are there.
        if (!services.Resources->Exists(path, engine::ResourceKind::Sprite)) {
            return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    float scale = std::max(services.Sprites->ViewScale(), 0.1f);
    try {
        return &services.Sprites->LoadScaled(path, std::max(1, static_cast<int>(width * scale)),
                                             std::max(1, static_cast<int>(height * scale)));
    } catch (const std::exception& error) {
        engine::Log::Error("Extras : the picture \"" + path + "\" does not load: " + error.what());
        return nullptr;
    }
}

void ShowTab(engine::Button* tab, bool selected)
{
    if (tab != nullptr) {
        if (auto* image = tab->Object().GetComponent<engine::Image>()) {
            image->SetColor(selected ? Layout::Lantern : Layout::Mist);
        }
    }
}

}  // namespace

int ExtrasContent::EndingsReached() const
{
    return static_cast<int>(std::count_if(Endings.begin(), Endings.end(), [](const Ending& e) { return e.Reached; }));
}

int ExtrasContent::PicturesSeen() const
{
    return static_cast<int>(std::count_if(Pictures.begin(), Pictures.end(), [](const Picture& p) { return p.Seen; }));
}

ExtrasContent LoadExtrasContent(engine::World& world)
{
    const GameServices& services = ServicesOf(world);
    std::vector<EndingEntry> endings = LoadEndingList(services);
    std::vector<ChapterOutline> outlines;
    if (services.Resources != nullptr) {
        outlines = ReadStoryOutline(*services.Resources, LoadChapterList(services));
    }
    Collection collected = WithReadLines(Collection::Load(), outlines, endings, LoadReadLines());
    ExtrasContent content;
    for (const EndingEntry& ending : endings) {
        content.Endings.push_back({ending.name, ending.still, collected.HasEnding(ending.name)});
    }
    for (const std::string& picture : GalleryPictures(outlines, endings)) {
        content.Pictures.push_back({picture, collected.HasPicture(picture)});
    }
    return content;
}

engine::Task<> ExtrasSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    _entry = DialogsOf(*this).Enter(std::string(SceneName));
    endingsTab->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { ShowPage(Page::Endings); })
        .AddTo(GetLifetime());
    galleryTab->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { ShowPage(Page::Gallery); })
        .AddTo(GetLifetime());
    for (std::size_t i = 0; i < pictureButtons.size(); ++i) {
        pictureButtons[i]->OnClickAsObservable()
            .Subscribe([this, i](const engine::Unit&) { ShowPicture(i); })
            .AddTo(GetLifetime());
    }
    if (auto* close = viewer->GetComponent<engine::Button>()) {
        close->OnClickAsObservable().Subscribe([this](const engine::Unit&) { ClosePicture(); }).AddTo(GetLifetime());
    }
    engine::CancellationSource closing = engine::CancellationSource::CreateLinked(ctx.Token());
    co_await DialogFade::Open(*this, *canvasGroup, argument.TransitionDuration, closing.Token());
    engine::Task<> tapped = DialogFade::WaitForBackdrop(closeImages, closing.Token());
    engine::Task<> keyed = WaitForClosingKey(closing.Token());
    co_await engine::WhenAny(tapped, keyed);
    ServicesOf(*this).PlayEffect("SE/ClickNo");
    if (argument.OnFadeOut) {
        argument.OnFadeOut();
    }
    co_await DialogFade::Close(*this, *canvasGroup, argument.TransitionDuration, ctx.Token());
}

engine::Task<> ExtrasSceneManager::WaitForClosingKey(engine::CancellationToken token)
{
    co_await engine::WaitUntil([this] { return _closing; }, std::move(token));
}

void ExtrasSceneManager::ShowPage(Page page)
{
    if (page != _page) {
        ServicesOf(*this).PlayEffect("SE/ClickYes");
    }
    _page = page;
    endingList->Object().SetActive(page == Page::Endings);
    galleryList->Object().SetActive(page == Page::Gallery);
    ShowTab(endingsTab, page == Page::Endings);
    ShowTab(galleryTab, page == Page::Gallery);
    if (page == Page::Endings) {
        countLabel->SetText("たどり着いた結末　" + std::to_string(content.EndingsReached()) + " / " +
                            std::to_string(content.Endings.size()));
    } else {
        countLabel->SetText("見た景色　" + std::to_string(content.PicturesSeen()) + " / " +
                            std::to_string(content.Pictures.size()));
    }
}

void ExtrasSceneManager::ShowPicture(std::size_t index)
{
    if (index >= content.Pictures.size() || !content.Pictures[index].Seen || IsPictureShown()) {
        return;
    }
    const engine::Sprite* picture = ServicesOf(*this).TryLoadSprite(content.Pictures[index].Path);
    if (picture == nullptr) {
        return;
    }
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    viewerImage->SetSprite(picture);
    viewerImage->SetColor(engine::Color::White());
    viewer->SetActive(true);
    _shownPicture = index;
}

void ExtrasSceneManager::ShowNextPicture(int step)
{
    std::size_t count = content.Pictures.size();
    for (std::size_t i = 1; i < count; ++i) {
        std::size_t index = step > 0 ? (_shownPicture + i) % count : (_shownPicture + count - i) % count;
        if (content.Pictures[index].Seen) {
            if (const engine::Sprite* picture = ServicesOf(*this).TryLoadSprite(content.Pictures[index].Path)) {
                viewerImage->SetSprite(picture);
                _shownPicture = index;
            }
            return;
        }
    }
}

bool ExtrasSceneManager::IsPictureShown() const { return viewer != nullptr && viewer->ActiveSelf(); }

void ExtrasSceneManager::ClosePicture()
{
    if (!IsPictureShown()) {
        return;
    }
    ServicesOf(*this).PlayEffect("SE/ClickNo");
    viewer->SetActive(false);
    viewerImage->SetSprite(nullptr);
}

void ExtrasSceneManager::Update()
{
    if (_closing || !_entry.IsTop() || canvasGroup == nullptr || canvasGroup->Alpha() < 1) {
        return;
    }
    const GameServices& services = ServicesOf(*this);
    if (IsPictureShown()) {
        if (WasBackKeyPressed(services) || WasConfirmKeyPressed(services)) {
            ClosePicture();
        } else if (services.WasKeyPressed(SDLK_LEFT) || services.WasKeyPressed(SDLK_RIGHT)) {
            ShowNextPicture(services.WasKeyPressed(SDLK_RIGHT) ? 1 : -1);
        }
        return;
    }
    if (services.WasKeyPressed(SDLK_LEFT)) {
        ShowPage(Page::Endings);
    } else if (services.WasKeyPressed(SDLK_RIGHT)) {
        ShowPage(Page::Gallery);
    }
    if (HandleDialogKeys(services, _page == Page::Endings ? endingList : galleryList)) {
        _closing = true;
    }
}

void ExtrasSceneManager::Build(engine::Scene& scene)
{
    const GameServices& services = ServicesOf(scene.GetWorld());
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "Extras", SortOrder);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    group.SetAlpha(0);
    auto& backdrop = Layout::AddImage(root, "Back", engine::ReferenceCanvasRect(), Layout::Backdrop, true);
    engine::GameObject& panel = Layout::AddImage(root, "Panel", PanelRect, Layout::Panel, true).Object();
    auto& endingsTab = Layout::AddButton(panel, "EndingsTab", EndingsTabRect, "エンディング", 48, Layout::Lantern);
    auto& galleryTab = Layout::AddButton(panel, "GalleryTab", GalleryTabRect, "ギャラリー", 48);
    auto& count = Layout::AddLabel(panel, "Count", CountRect, "", 40, Layout::Warm);
    auto& close = Layout::AddButton(panel, "Close", CloseRect, "閉じる", 52);

    auto& manager = root.AddComponent<ExtrasSceneManager>();
    manager.content = LoadExtrasContent(scene.GetWorld());
    manager.canvasGroup = &group;
    manager.closeImages = {&backdrop, close.Object().GetComponent<engine::Image>()};
    manager.endingsTab = &endingsTab;
    manager.galleryTab = &galleryTab;
    manager.countLabel = &count;

    engine::ScrollView& endings = Layout::AddScrollList(panel, "Endings", ListRect, 16);
    int number = 0;
    for (const ExtrasContent::Ending& ending : manager.content.Endings) {
        engine::GameObject& row = Layout::AddListRow(endings, "Ending" + std::to_string(++number), EndingRowHeight);
        engine::CanvasRect rect = engine::RectTransform::Require(row).Rect();
        row.AddComponent<engine::Image>().SetColor(Layout::Mist);
        auto& still = Layout::AddImage(row, "Still", {rect.X + 20, rect.Y + 10, StillWidth, StillHeight}, Hidden);
        if (ending.Reached) {
            if (const engine::Sprite* picture = Thumbnail(services, ending.Still, StillWidth, StillHeight)) {
                still.SetSprite(picture);
                still.SetColor(engine::Color::White());
            }
        }
        std::string text = ending.Reached ? "<size=60>" + ending.Name + "</size>\n<size=34>結末 " +
                                                std::to_string(number) + "</size>"
                                          : std::string(Unknown);
        manager.endingLabels.push_back(&Layout::AddLabel(row, "Name", {rect.X + 190, rect.Y, 670, EndingRowHeight},
                                                         text, 60, ending.Reached ? Layout::Warm : Layout::SoftText,
                                                         engine::HorizontalAlignment::Left));
    }

    engine::ScrollView& gallery = Layout::AddScrollList(panel, "Gallery", ListRect, 24);
    engine::GameObject* row = nullptr;
    for (std::size_t i = 0; i < manager.content.Pictures.size(); ++i) {
        const ExtrasContent::Picture& picture = manager.content.Pictures[i];
        if (i % Columns == 0) {
            row = &Layout::AddListRow(gallery, "Row" + std::to_string(i / Columns + 1), CellHeight);
        }
        engine::CanvasRect rect = engine::RectTransform::Require(*row).Rect();
        engine::CanvasRect cell{rect.X + static_cast<float>(i % Columns) * (CellWidth + CellGap), rect.Y, CellWidth,
                                CellHeight};
        auto& button = Layout::AddButton(*row, "Picture" + std::to_string(i + 1), cell, "", 48, Layout::Mist);
        if (picture.Seen) {
            if (const engine::Sprite* small = Thumbnail(services, picture.Path, CellWidth, CellHeight)) {
                auto* image = button.Object().GetComponent<engine::Image>();
                image->SetSprite(small);
                image->SetColor(engine::Color::White());
            }
        } else {
            button.SetInteractable(false);
        }
        engine::RichTextLabel* label = Layout::CaptionOf(button);
        label->SetText(picture.Seen ? "" : std::string(Unknown));
        manager.pictureLabels.push_back(label);
        manager.pictureButtons.push_back(&button);
    }

    // The full-screen picture, over everything of the screen.
    engine::GameObject& viewer = Layout::AddBox(root, "Viewer", engine::ReferenceCanvasRect());
    Layout::AddImage(viewer, "Black", engine::ReferenceCanvasRect(), {0, 0, 0, 1});
    manager.viewerImage = &Layout::AddImage(viewer, "Picture", engine::ReferenceCanvasRect(), {0, 0, 0, 0});
    viewer.AddComponent<engine::Image>().SetColor({0, 0, 0, 0});
    viewer.AddComponent<engine::Button>();
    viewer.SetActive(false);
    manager.viewer = &viewer;
    manager.endingList = &endings;
    manager.galleryList = &gallery;
    manager.ShowPage(Page::Endings);
}

}  // namespace oboro

#include "title/TitleSceneManager.h"

#include <SDL_keycode.h>

#include "ads/AdDeleteDialogSceneManager.h"
#include "engine/audio/AudioManager.h"
#include "engine/audio/BrowserAudio.h"
#include "engine/core/Log.h"
#include "engine/platform/PageDownloads.h"
#include "novel/ProgressStore.h"
#include "title/ExtrasSceneManager.h"
#include "title/StoryProgress.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/Collection.h"
#include "utils/EncryptedPreferences.h"
#include "structure/GameContext.h"
#include "utils/GameData.h"
#include "utils/GameServices.h"
#include "utils/MenuSceneManager.h"
#include "utils/SaveCatalogue.h"
#include "utils/ScreenLayout.h"
#include "utils/SettingsPanel.h"
#include "utils/StoredFilesNotice.h"

namespace oboro {
namespace {

constexpr engine::CanvasRect NameRect{40, 100, 1000, 220};
constexpr engine::CanvasRect ReadingRect{40, 318, 1000, 70};
// Under the reading, once an ending was reached.
constexpr engine::CanvasRect EndingMarkRect{250, 404, 580, 66};
// With progress: "つづきから" first, "はじめから" under it; without, the one
// start button ("はじめから") in the lower place.
constexpr engine::CanvasRect ContinueRect{240, 1060, 600, 150};
constexpr engine::CanvasRect NewGameRect{240, 1234, 600, 150};
// Room for three lines: what came back from an earlier save.
constexpr engine::CanvasRect NoticeRect{40, 870, 1000, 160};
constexpr engine::CanvasRect SoundHintRect{40, 1392, 1000, 50};
// Two rows of small buttons above the banner strip: three, then two.
constexpr float SmallTop = 1430;
constexpr float SmallWidth = 300;
constexpr float SmallHeight = 144;
constexpr float SmallGap = 30;

engine::CanvasRect SmallButton(int index)
{
    if (index < 3) {
        return {60 + (SmallWidth + SmallGap) * static_cast<float>(index), SmallTop, SmallWidth, SmallHeight};
    }
    return {225 + (SmallWidth + SmallGap) * static_cast<float>(index - 3), SmallTop + SmallHeight + 24, SmallWidth,
            SmallHeight};
}

// The endings reached: those collected and those whose caption line was read
// (a store from before the collection).
int EndingsReached(const std::vector<EndingEntry>& endings)
{
    Collection collected = WithReadLines(Collection::Load(), {}, endings, LoadReadLines());
    return static_cast<int>(std::count_if(endings.begin(), endings.end(),
                                          [&](const EndingEntry& e) { return collected.HasEnding(e.name); }));
}

}  // namespace

engine::Task<> TitleSceneManager::Procedure(Argument argument, engine::CancellationSource)
{
    Tasks().Run([this]() -> engine::Task<> {
        // On the web page the music comes just after the title's first
        // frame (it sounds only after the first tap there anyway).
        co_await engine::WaitForDownloads(std::string(MusicDownloads), Tasks().Token(), true);
        engine::AudioManager* audio = ServicesOf(*this).Audio;
        if (audio == nullptr || _ended) {
            co_return;
        }
        try {
            engine::MusicOptions options;
            options.Repeat = engine::RepeatedMusic::Ignore;
            audio->PlayMusic(Music, options);
            audio->FadeMusic(0, 1, 1);
        } catch (const std::exception& error) {
            engine::Log::Error("Title music \"" + std::string(Music) + "\" cannot be played: " + error.what());
        }
    });
    RequestATTracking().Forget();
    NoteDrawn().Forget();
    // A stored file that did not read was restored from its previous
    // generation or started empty: say so once, on the first title shown.
    CheckStoredFilesAtStart();
    auto chapterCaption = [this](std::string_view chapterPath) {
        for (const ChapterEntry& chapter : LoadChapterList(ServicesOf(*this))) {
            if (chapter.chapterPath == chapterPath) {
                return chapter.caption;
            }
        }
        return std::string();
    };
    if (std::optional<std::string> notice = StoredFilesNotice(chapterCaption)) {
        storedFilesNoticeText->SetText(*notice);
        storedFilesNoticeText->Object().Parent()->SetActive(true);
        AcknowledgeStoredFilesNotice();
    }
    bool progress = IsStoryInProgress();
    gameStartText->SetText(progress ? ContinueCaption : NewGameCaption);
    if (newGameButton != nullptr) {
        newGameButton->Object().SetActive(progress);
        newGameButton->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) { SelectNewGameButton(); })
            .AddTo(GetLifetime());
    }
    if (endingMark != nullptr) {
        std::vector<EndingEntry> endings = LoadEndingList(ServicesOf(*this));
        int reached = EndingsReached(endings);
        endingMark->Object().Parent()->SetActive(reached > 0);
        endingMark->SetText("★ たどり着いた結末　" + std::to_string(reached) + " / " + std::to_string(endings.size()));
    }
    if (extrasButton != nullptr) {
        extrasButton->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) { SelectExtrasButton().Forget(); })
            .AddTo(GetLifetime());
    }
    if (soundHint != nullptr) {
        soundHint->SetActive(engine::SoundWaitsForFirstTap());
    }

    chapterSelectButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { SelectChapterSelectButton().Forget(); })
        .AddTo(GetLifetime());
    menuButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { SelectMenuButton().Forget(); })
        .AddTo(GetLifetime());
    adDeleteButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) { SelectAdDeleteButton().Forget(); })
        .AddTo(GetLifetime());
    settingButton->OnClickAsObservable()
        .Subscribe([this](const engine::Unit&) {
            ServicesOf(*this).PlayEffect("SE/ClickYes");
            ShowSetting(true);
        })
        .AddTo(GetLifetime());
    for (engine::Image* image : settingBack) {
        image->OnPointerClickAsObservable()
            .Subscribe([this](const engine::Unit&) {
                ServicesOf(*this).PlayEffect("SE/ClickNo");
                ShowSetting(false);
            })
            .AddTo(GetLifetime());
    }

    engine::Task<std::string> started = engine::FirstAsync(start->OnClickAsObservable());
    engine::Task<std::string> picked = engine::FirstAsync(_chapterSelectStream.AsObservable());
    std::size_t winner = co_await engine::WhenAny(started, picked);
    _ended = true;
    if (titleGroup != nullptr) {
        titleGroup->SetBlocksClicks(false);
    }
    ServicesOf(*this).PlayEffect("SE/Suzuwonarasu");
    if (engine::AudioManager* audio = ServicesOf(*this).Audio) {
        // Only the title's own music is stopped: whatever plays by the end
        // of the fade (the first chapter's) is left alone.
        audio->FadeMusic(1, 0, 1, [audio] {
            if (auto music = audio->Music(); music && music->Key == Music) {
                audio->StopMusic();
            }
        });
    }
    if (argument.OnStarted) {
        argument.OnStarted(winner == 0);
    }
    if (winner == 1) {
        std::string path = picked.Result();
        if (!path.empty()) {
            EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, path);
        }
    }
}

engine::Task<> TitleSceneManager::RequestATTracking() { co_await engine::DelayFrames(1); }

engine::Task<> TitleSceneManager::NoteDrawn()
{
    // The frame whose update set the caption draws it in its render stage.
    co_await engine::Yield();
    if (const auto& note = ServicesOf(*this).NoteMilestone) {
        note("title-drawn");
    }
}

std::function<void()> TitleSceneManager::PostProcessingBackOn()
{
    // Dialogs in other scenes hold this callback, so it is tied to the title's lifetime token.
    return GuardedBy(GetLifetime().Token(), [this] { SetPostProcessing(true); });
}

engine::Task<> TitleSceneManager::SelectChapterSelectButton()
{
    // The result is kept in a local for the whole coroutine, so it covers the dialog from loading
    // to closing.
    auto open = _chapterSelect.TryOpen();
    if (!open || _ended) {
        co_return;
    }
    co_await OpenChapterSelectFor(
        *this, _chapterSelectStream, [this] { SetPostProcessing(false); }, PostProcessingBackOn());
}

void TitleSceneManager::SelectNewGameButton()
{
    if (_ended || question == nullptr || question->IsAsking()) {
        return;
    }
    question->Ask("はじめから読みますか？\n<size=34>いま読んでいる物語は、序章の始めに戻ります。</size>",
                  GuardedBy(GetLifetime().Token(),
                            [this] { _chapterSelectStream.OnNext(std::string(SaveCatalogue::FirstChapter)); }));
}

engine::Task<> TitleSceneManager::SelectExtrasButton()
{
    auto open = _extras.TryOpen();
    if (!open || _ended) {
        co_return;
    }
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    engine::CancellationSource source;
    engine::Disposable picked =
        _chapterSelectStream.AsObservable().Subscribe([source](const std::string&) mutable { source.Cancel(); });
    auto dialog = co_await ExtrasSceneManager::LoadScene(Object().GetWorld());
    SetPostProcessing(false);
    ExtrasArgument argument;
    argument.OnFadeOut = PostProcessingBackOn();
    co_await ExtrasSceneManager::I(*this).Procedure(std::move(argument), source);
}

engine::Task<> TitleSceneManager::SelectMenuButton()
{
    auto open = _menu.TryOpen();
    if (!open || _ended) {
        co_return;
    }
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    auto menu = co_await MenuSceneManager::LoadScene(Object().GetWorld());
    SetPostProcessing(false);
    MenuArgument argument;
    argument.TransitionDuration = 0.3f;
    argument.OnChapterMove = GuardedBy(
        GetLifetime().Token(), [this](const std::string& path) { _chapterSelectStream.OnNext(path); });
    argument.OnFadeOut = PostProcessingBackOn();
    argument.OverTitle = true;
    co_await MenuSceneManager::I(*this).Procedure(std::move(argument), engine::CancellationSource());
}

engine::Task<> TitleSceneManager::SelectAdDeleteButton()
{
    auto open = _adDelete.TryOpen();
    if (!open || _ended) {
        co_return;
    }
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    engine::CancellationSource source;
    auto dialog = co_await AdDeleteDialogSceneManager::LoadScene(Object().GetWorld());
    SetPostProcessing(false);
    AdDeleteDialogArgument argument;
    argument.TransitionDuration = 0.2f;
    argument.OnFadeOut = PostProcessingBackOn();
    co_await AdDeleteDialogSceneManager::I(*this).Procedure(std::move(argument), source);
}

bool TitleSceneManager::IsSettingShown() const { return settingCanvas != nullptr && settingCanvas->ActiveSelf(); }

void TitleSceneManager::ShowSetting(bool shown)
{
    if (settingCanvas == nullptr || IsSettingShown() == shown) {
        return;
    }
    settingCanvas->SetActive(shown);
    if (shown) {
        _settingEntry = DialogsOf(*this).Enter("Setting");
    } else {
        _settingEntry.Leave();
    }
}

void TitleSceneManager::SetPostProcessing(bool on)
{
    if (postProcessingVolume != nullptr) {
        postProcessingVolume->SetActive(on);
    }
}

void TitleSceneManager::Update()
{
    if (soundHint != nullptr && soundHint->ActiveSelf() && !engine::SoundWaitsForFirstTap()) {
        soundHint->SetActive(false);
    }
    if (_ended || start == nullptr) {
        return;
    }
    if (IsSettingShown()) {
        if (_settingEntry.IsTop() && WasBackKeyPressed(ServicesOf(*this))) {
            ServicesOf(*this).PlayEffect("SE/ClickNo");
            ShowSetting(false);
        }
        return;
    }
    if (!DialogsOf(*this).IsEmpty()) {
        return;
    }
    if (ServicesOf(*this).WasKeyPressed(SDLK_RETURN) || ServicesOf(*this).WasKeyPressed(SDLK_KP_ENTER)) {
        if (auto* button = start->Object().GetComponent<engine::Button>()) {
            button->NotifyClick();
        }
    } else if (WasBackKeyPressed(ServicesOf(*this))) {
        SelectMenuButton().Forget();
    }
}

void TitleSceneManager::Build(engine::Scene& scene)
{
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "Title", 0);
    auto& group = root.AddComponent<engine::CanvasGroup>();
    auto& background = Layout::AddImage(root, "Background", engine::ReferenceCanvasRect(), Layout::Mist);
    if (const engine::Sprite* art = ServicesOf(scene.GetWorld()).TryLoadSprite("Title/TitleBackground")) {
        background.SetSprite(art);
        background.SetColor(engine::Color::White());
    }

    // The title's post-processing: a soft bloom on the moon and the lanterns.
    engine::GameObject& post = Layout::AddBox(root, "PostProcessing", engine::ReferenceCanvasRect());
    auto& moon = Layout::AddBox(post, "MoonBloom", {140, 80, 800, 800}).AddComponent<engine::Light2D>();
    moon.SetLightColor({1, 0.95f, 0.85f, 1});
    moon.SetRadius(460);
    moon.SetIntensity(0.28f);
    auto& lanterns = Layout::AddBox(post, "LanternBloom", {190, 620, 700, 500}).AddComponent<engine::Light2D>();
    lanterns.SetLightColor({1, 0.55f, 0.25f, 1});
    lanterns.SetRadius(420);
    lanterns.SetIntensity(0.22f);

    // The name over the moon's glow: a soft dark shadow keeps it legible.
    constexpr engine::Color Shadow{0.05f, 0.04f, 0.12f, 0.75f};
    auto shadowed = [&](const char* name, engine::CanvasRect rect, const char* markup, float size, engine::Color color,
                        float offset) {
        Layout::AddLabel(root, std::string(name) + "Shadow", {rect.X + offset, rect.Y + offset, rect.Width, rect.Height},
                         markup, size, Shadow);
        Layout::AddLabel(root, name, rect, markup, size, color);
    };
    shadowed("GameName", NameRect, "<b>朧灯綺譚</b>", 168, Layout::Warm, 6);
    shadowed("Reading", ReadingRect, "おぼろび　きたん", 48, Layout::Warm, 3);

    // On a dark strip: the moon's glow is behind it.
    auto& endingStrip = Layout::AddImage(root, "EndingMark", EndingMarkRect, {0.02f, 0.02f, 0.08f, 0.6f});
    auto& endingMark = Layout::AddLabel(endingStrip.Object(), "Text", EndingMarkRect, "", 36, Layout::Warm);
    endingStrip.Object().SetActive(false);

    auto& startButton =
        Layout::AddButton(root, "Start", IsStoryInProgress() ? ContinueRect : NewGameRect, "", 64, Layout::Lantern);
    auto& move = startButton.Object().AddComponent<ChapterMoveButton>();
    move.chapterPath = std::string(SaveCatalogue::FirstChapter);
    auto& newGame = Layout::AddButton(root, "NewGame", NewGameRect, NewGameCaption, 56);
    newGame.Object().SetActive(false);
    auto& chapterSelect = Layout::AddButton(root, "ChapterSelect", SmallButton(0), "章を選ぶ", 40);
    auto& extras = Layout::AddButton(root, "Extras", SmallButton(1), "おまけ", 40);
    auto& setting = Layout::AddButton(root, "Setting", SmallButton(2), "設定", 40);
    auto& menu = Layout::AddButton(root, "Menu", SmallButton(3), "メニュー", 40);
    auto& adDelete = Layout::AddButton(root, "AdDelete", SmallButton(4), "広告を消す", 40);

    // Hidden until there is something to say; a dark strip keeps it legible
    // over the lanterns.
    auto& noticeStrip = Layout::AddImage(root, "StoredFilesNotice", NoticeRect, {0.02f, 0.02f, 0.08f, 0.6f});
    auto& notice = Layout::AddLabel(noticeStrip.Object(), "Text", NoticeRect, "", 30,
                                    Layout::Warm);
    noticeStrip.Object().SetActive(false);
    auto& soundHint = Layout::AddLabel(root, "SoundHint", SoundHintRect, std::string(SoundHintCaption), 34, Layout::Warm);
    soundHint.Object().SetActive(false);

    // Over the title's buttons: asked before "はじめから" replaces the story.
    QuestionBox& question = QuestionBox::Build(root);
    SettingsPanel& panel = SettingsPanel::Build(scene);

    auto& manager = root.AddComponent<TitleSceneManager>();
    manager.start = &move;
    manager.newGameButton = &newGame;
    manager.extrasButton = &extras;
    manager.endingMark = &endingMark;
    manager.question = &question;
    manager.chapterSelectButton = &chapterSelect;
    manager.menuButton = &menu;
    manager.adDeleteButton = &adDelete;
    manager.postProcessingVolume = &post;
    manager.gameStartText = Layout::CaptionOf(startButton);
    manager.storedFilesNoticeText = &notice;
    manager.soundHint = &soundHint.Object();
    manager.settingButton = &setting;
    manager.settingCanvas = &panel.Object();
    manager.settingBack = panel.settingBack;
    manager.titleGroup = &group;
}

}  // namespace oboro

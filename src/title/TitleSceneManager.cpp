#include "title/TitleSceneManager.h"

#include <SDL_keycode.h>

#include "ads/AdDeleteDialogSceneManager.h"
#include "engine/audio/AudioManager.h"
#include "engine/audio/BrowserAudio.h"
#include "engine/core/Log.h"
#include "engine/platform/PageDownloads.h"
#include "utils/ChapterSelectSceneManager.h"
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
constexpr engine::CanvasRect StartRect{240, 1330, 600, 170};
// Room for three lines: what came back from an earlier save.
constexpr engine::CanvasRect NoticeRect{40, 1150, 1000, 160};
constexpr engine::CanvasRect SoundHintRect{40, 1504, 1000, 50};
constexpr float SmallTop = 1560;
constexpr float SmallWidth = 228;
constexpr float SmallHeight = 144;

engine::CanvasRect SmallButton(int index)
{
    return {60 + (SmallWidth + 24) * static_cast<float>(index), SmallTop, SmallWidth, SmallHeight};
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
    gameStartText->SetText(EncryptedPreferences::HasKey(SaveCatalogue::ChapterKey) ? ContinueCaption : NewGameCaption);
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
    return GuardedBy(GetLifetime().Token(), [this] { SetPostProcessing(true); });
}

engine::Task<> TitleSceneManager::SelectChapterSelectButton()
{
    auto open = _chapterSelect.TryOpen();
    if (!open || _ended) {
        co_return;
    }
    co_await OpenChapterSelectFor(
        *this, _chapterSelectStream, [this] { SetPostProcessing(false); }, PostProcessingBackOn());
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

    auto& startButton = Layout::AddButton(root, "Start", StartRect, "", 68, Layout::Lantern);
    auto& move = startButton.Object().AddComponent<ChapterMoveButton>();
    move.chapterPath = std::string(SaveCatalogue::FirstChapter);
    auto& chapterSelect = Layout::AddButton(root, "ChapterSelect", SmallButton(0), "章を選ぶ", 40);
    auto& menu = Layout::AddButton(root, "Menu", SmallButton(1), "メニュー", 40);
    auto& adDelete = Layout::AddButton(root, "AdDelete", SmallButton(2), "広告を消す", 40);
    auto& setting = Layout::AddButton(root, "Setting", SmallButton(3), "設定", 40);

    // Hidden until there is something to say; a dark strip keeps it legible
    // over the lanterns.
    auto& noticeStrip = Layout::AddImage(root, "StoredFilesNotice", NoticeRect, {0.02f, 0.02f, 0.08f, 0.6f});
    auto& notice = Layout::AddLabel(noticeStrip.Object(), "Text", NoticeRect, "", 30,
                                    Layout::Warm);
    noticeStrip.Object().SetActive(false);
    auto& soundHint = Layout::AddLabel(root, "SoundHint", SoundHintRect, std::string(SoundHintCaption), 34, Layout::Warm);
    soundHint.Object().SetActive(false);

    SettingsPanel& panel = SettingsPanel::Build(scene);

    auto& manager = root.AddComponent<TitleSceneManager>();
    manager.start = &move;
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

#pragma once
// The title screen, "Title": the title art and music, the start button
// ("つづきから" when a chapter is remembered, "はじめから" otherwise; with a
// chapter remembered "はじめから" under it too, which asks first), the
// chapter select, the extras screen ("おまけ": endings and gallery), the
// in-game menu (without タイトルへ), the ad-removal dialog and the settings
// panel. Once an ending was reached a mark under the name says how many. Procedure ends when the player starts (tap, or Enter) or picks a
// chapter in a dialog opened from here; a picked chapter is stored as the
// one to continue from first. Esc opens the menu when no dialog is open.
//
// Openers' guards: each dialog opens at most once at a time, the callbacks
// handed to a dialog do nothing once the title is gone, and the
// subscription a dialog needs on the title's chapter stream ends with that
// dialog. Once the title has ended its buttons take no more taps.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"
#include "title/TitleArgument.h"
#include "utils/ChapterMoveButton.h"
#include "utils/DialogStack.h"
#include "utils/QuestionBox.h"

namespace oboro {

class SettingsPanel;

class TitleSceneManager : public SceneManager<TitleArgument> {
public:
    using Argument = TitleArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }

    static constexpr std::string_view Music = "BGM/Tumugumono";
    // The web page's downloads the music is in (tools/web/pack-site.py).
    static constexpr std::string_view MusicDownloads = "Title";
    static constexpr std::string_view ContinueCaption = "つづきから";
    static constexpr std::string_view NewGameCaption = "はじめから";
    // In a browser the sound waits for the page's first tap.
    static constexpr std::string_view SoundHintCaption = "タップすると音が出ます";

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;
    engine::Task<> SelectChapterSelectButton();
    engine::Task<> SelectMenuButton();
    engine::Task<> SelectAdDeleteButton();
    engine::Task<> SelectExtrasButton();
    // "はじめから" with a story on its way: asks, then starts the first chapter.
    void SelectNewGameButton();
    engine::Task<> RequestATTracking();

    bool IsSettingShown() const;
    bool HasEnded() const { return _ended; }

    // Scene settings.
    ChapterMoveButton* start = nullptr;
    engine::Button* newGameButton = nullptr;  // shown only with a story on its way
    engine::Button* extrasButton = nullptr;
    engine::RichTextLabel* endingMark = nullptr;  // shown once an ending was reached
    QuestionBox* question = nullptr;
    engine::Button* chapterSelectButton = nullptr;
    engine::Button* menuButton = nullptr;
    engine::Button* adDeleteButton = nullptr;
    engine::GameObject* postProcessingVolume = nullptr;
    engine::RichTextLabel* gameStartText = nullptr;
    engine::RichTextLabel* storedFilesNoticeText = nullptr;  // empty unless a stored file was recovered
    engine::GameObject* soundHint = nullptr;  // shown while the browser holds the sound back
    engine::Button* settingButton = nullptr;
    engine::GameObject* settingCanvas = nullptr;
    std::vector<engine::Image*> settingBack;
    // The group of the title's own canvas: it stops taking taps once the title has ended.
    engine::CanvasGroup* titleGroup = nullptr;

    static void Build(engine::Scene& scene);

protected:
    void Update() override;

private:
    static constexpr std::string_view SceneName = "Title";
    void ShowSetting(bool shown);
    // Notes "title-drawn" once the first frame with the title is on screen.
    engine::Task<> NoteDrawn();
    void SetPostProcessing(bool on);
    // OnFadeOut of every dialog: the post-processing comes back, if the title is still there.
    std::function<void()> PostProcessingBackOn();

    engine::Subject<std::string> _chapterSelectStream;
    OpenOnce _chapterSelect;
    OpenOnce _menu;
    OpenOnce _adDelete;
    OpenOnce _extras;
    DialogStack::Entry _settingEntry;
    bool _ended = false;
};

}  // namespace oboro

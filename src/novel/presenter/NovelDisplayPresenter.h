#pragma once
// The novel display presenter: turns each line the chapter player emits into
// what the reader sees and hears, and tells the player when the line is done.
//
// For every line, strictly in this order: the backlog goes to the backlog
// dialog; the portrait, the music, the sound effect and the background
// change (each with its modifier: CharacterFade, FadeBGM, SEDelay,
// BackgroundFade); a text of "Disable" hides the window; every method that
// neither the presenter nor the player handles goes to the method invoker,
// one after another ("Invoke : <name>" in the log); the two waits; the name
// plate; the text, awaited until read; the choices (ChoiceRules.h), whose
// target goes to RequestGoto; the text is cleared; two frames pass; then
// RequestNextConversation.
//
// Runs. Init starts a chapter run: it resets the views and the invoker's
// receivers and replaces every subscription. The line handlers of the run
// before are cancelled there, and as soon as the run's token is cancelled
// (the novel screen cancels it when the play ends or a chapter is picked in
// the menu), so a handler left over from an earlier run never clears the new
// run's text or advances its player. Detached work started for a line (a
// music change with fades, a background fade, a portrait cross-fade) runs
// to its end, bound to the presenter.
//
// Script errors (a missing, empty or malformed argument, an unknown name, a
// picture, background or sound that does not exist) are logged as
// "Script error: <chapter> line <ID>, <method or column>: <what>" and that
// method or column is skipped; the line goes on. Any other failure of a line
// is logged as an error and the story still goes on to the next line.
//
// Interstitial and end-roll requests are answered in every outcome (the
// curtain or the ending failing included), unless the run itself has ended.
//
// Holding the view's skip key (Ctrl) switches skip on for as long as it is
// held, and off again when it is let go.
//
// Loading ahead. At every line the portraits, item pictures and sound
// effects of the next LinesAhead lines, and the first background among them,
// start decoding on the sprite cache's worker (sounds are loaded), so that
// the line that shows them does not stall its frame. Few enough to stay
// within the cache's budget of pictures nothing shows. A line ahead that
// goes to another chapter (ChapterGoto, ChapterGotoWithAd, both chapters of
// ChapterGotoByFlag), seen ChapterLinesAhead lines ahead, has the first
// lines of that chapter loaded ahead too,
// and one that jumps or offers a choice (the line itself too) the lines it
// may go to. Each line begins a round of looking ahead on the cache
// (SpriteCache::BeginAheadRound) and asks again for its own pictures and
// for all of the above, so what the lines no longer ask for (a branch not
// taken) stops holding room ahead. The first
// lines of the chapter a run starts with are loaded ahead by the novel screen
// as soon as it has read the chapter (LoadChapterStartAhead), and by the
// start-up while the title fades into the novel screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Disposable.h"
#include "engine/core/Task.h"
#include "novel/conversation_methods/ConversationMethodsInvoker.h"
#include "novel/model/ChapterPlayer.h"
#include "novel/model/ReadingSnapshot.h"
#include "novel/model/TextDisplayInfo.h"
#include "novel/presenter/ChoiceRules.h"
#include "novel/presenter/NovelPresenterPorts.h"
#include "structure/SceneManager.h"

namespace engine {
class AudioManager;
class InputSystem;
class ResourceRoot;
class SpriteCache;
class TemplateLibrary;
}  // namespace engine

namespace oboro {

// What loading ahead loads into (each may be null).
struct LoadAheadServices {
    engine::SpriteCache* Sprites = nullptr;
    engine::TemplateLibrary* Templates = nullptr;
    engine::AudioManager* Audio = nullptr;
};
// The portraits, item pictures and sound effects of the lines, and the first
// background among them, start decoding on the sprite cache's worker
// (sounds are loaded). What cannot be found is left to the line that shows it.
void LoadLinesAhead(std::span<const Conversation> lines, const LoadAheadServices& services);
// The first `count` lines of a chapter from its line `startId` (none when the
// chapter does not read: its own start reports that).
std::vector<Conversation> ReadChapterStart(const engine::ResourceRoot& resources, const std::string& chapterPath,
                                           int startId, std::size_t count);
// Those lines, loaded ahead.
void LoadChapterStartAhead(const engine::ResourceRoot& resources, const std::string& chapterPath, int startId,
                           std::size_t count, const LoadAheadServices& services);

struct NovelDisplayPresenterArgument {
    oboro::ChapterPlayer* ChapterPlayer = nullptr;
    oboro::Backlog* Backlog = nullptr;
    oboro::TextDisplayInfo* TextDisplayInfo = nullptr;
    // Cancelled when this run is over (optional).
    engine::CancellationToken RunToken;
    // The same chapter played on after a reload (F5): the portrait and the
    // pictures on the stage stay as they are, since the lines that put them
    // up are not played again.
    bool KeepStage = false;
};

// Timings of the line handler; tests shorten them.
struct NovelPresenterTimings {
    float SecondsPerCharacter = 0.025f;
    float SkipSecondsPerCharacter = 0.001f;
    double ButtonThrottleSeconds = 1.0;
    int FramesBeforeNextLine = 2;
    double EndRollPauseSeconds = 1.0;
};

// The reader's own pace, from the player's settings: typing speed outside
// skip mode and the auto-mode delay.
struct NovelReadingSpeed {
    float SecondsPerCharacter = 0.025f;
    double AutoDelaySeconds = 2.0;
};

class NovelDisplayPresenter : public PresenterBase<NovelDisplayPresenterArgument> {
public:
    using Argument = NovelDisplayPresenterArgument;
    static constexpr double MusicVolumeRate = 0.7;
    static constexpr double EffectVolumeRate = 1.0;

    // Scene settings.
    INovelDisplayView* novelDisplayView = nullptr;
    ICharacterView* characterView = nullptr;
    ConversationMethodsInvoker* methodsInvoker = nullptr;
    IChoiceViews* selectViews = nullptr;
    IInterstitialView* interstitialView = nullptr;
    IEndingViews* endingViews = nullptr;
    IBacklogDialog* backlogDialog = nullptr;
    // Services (may be null: no sound; backgrounds are then skipped as errors).
    engine::AudioManager* audio = nullptr;
    engine::TemplateLibrary* templates = nullptr;
    // Where the pictures of the coming lines are prefetched (may be null).
    engine::SpriteCache* sprites = nullptr;
    // Where the chapters gone to are read from, to load their first lines ahead.
    const engine::ResourceRoot* resources = nullptr;
    static constexpr std::size_t LinesAhead = 2;
    // How far ahead a line going to another chapter is seen.
    static constexpr std::size_t ChapterLinesAhead = 6;
    NovelPresenterTimings timings;
    // Read at every line when set, so a change in the settings applies from
    // the next line on; unset, the timings above hold.
    std::function<NovelReadingSpeed()> readingSpeed;
    // Told, at each line, the next background and portrait along the lines
    // that follow (the background perhaps of the chapter they go to), so a
    // save's thumbnail can have them ready before they show. Unset: nothing
    // is told.
    std::function<void(const StageSnapshot& ahead)> stageAhead;

    void Init(Argument argument) override;
    // The first lines of a chapter about to play, from its starting line.
    void LoadChapterStartAhead(const Chapter& chapter);

    // The stage as the lines so far left it: the background and portrait
    // they put up, where the portrait stands, the music (the item pictures
    // are the item receiver's, and left empty here).
    StageSnapshot Stage() const;
    // Puts the stage back as a snapshot had it, at once (no fades). Call
    // after Init; a picture or sound that no longer exists is a logged
    // error and the rest is put back.
    void RestoreStage(const StageSnapshot& stage);

    // Whether a line handler of the current run is still running.
    bool IsHandlingLine() const;
    // Whether the backlog dialog is open (or opening).
    bool IsBacklogOpen() const { return _backlogOpen; }

protected:
    void OnDestroy() override;

private:
    void OnLine(const Conversation& line);
    engine::Task<> HandleLine(Conversation line, Argument run, engine::CancellationToken runToken);
    engine::Task<> ShowLine(const Conversation& line, const Argument& run);
    void LoadAhead(const ChapterPlayer& player, const Conversation& current);
    void LoadLinesAhead(std::span<const Conversation> lines) const;
    void TellStageAhead(const ChapterPlayer& player);
    void LoadChapterAhead(const std::string& chapterPath);
    void ApplyPortrait(const Conversation& line);
    void ApplyMusic(const Conversation& line);
    void ApplySoundEffect(const Conversation& line);
    void ApplyBackground(const Conversation& line);
    engine::Task<> RunMethods(const Conversation& line, const std::string& chapterPath);
    engine::Task<> ChangeMusic(std::string key, double fadeoutSeconds, double fadeinSeconds);
    void PlayMusicNow(const std::string& key);
    engine::Task<> OpenBacklog();
    engine::Task<> RunInterstitial(ChapterPlayer* player);
    engine::Task<> RunEndRoll(ChapterPlayer* player, engine::CancellationToken runToken);
    // The first lines of the chapters the coming lines go to, read once a run.
    struct ChapterStart {
        std::string Path;
        std::vector<Conversation> Lines;
    };
    std::vector<ChapterStart> _chaptersAhead;
    void CancelLineHandlers();
    void FollowSkipHold(bool held);

    Argument _argument;
    engine::CompositeDisposable _disposable;
    engine::CancellationSource _runSource;
    std::unique_ptr<engine::CancellationRegistration> _runEnded;
    std::vector<engine::Task<>> _lineHandlers;
    bool _backlogOpen = false;
    // What the lines put up (Stage).
    std::string _backgroundPath;
    std::string _portraitPath;
    std::string _musicKey;
    // Skip was switched on by holding Ctrl (and goes off when it is let go).
    bool _skipHeldByKey = false;
};

}  // namespace oboro

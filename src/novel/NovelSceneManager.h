#pragma once
// The novel screen, scene "Novel": plays chapter after chapter.
//
// Procedure reads the chapter, makes a fresh ChapterPlayer, TextDisplayInfo
// and CancelData for the run, hands them with the screen's one Backlog to
// the presenter, and awaits the play:
// - a chapter change plays the next chapter with the same backlog, from
//   line 0 (a development start on line N starts only its first chapter there);
// - a chapter picked in the menu cancels the run and plays the pick from line 0;
// - "GotoTitle", "GotoEndRoll", a chapter that runs out of lines, a play that
//   fails and a chapter that cannot be read all go back to the title through
//   "GameRebooter", so the reader never faces a black screen.
// Every run has its own cancellation source, linked to the caller's; it is
// cancelled when the run ends, which ends the presenter's work for it.
//
// The menu button (and Esc or the phone's back key, when no dialog is open)
// opens the in-game menu through the opener the program gives; a second
// request while the menu is open does nothing.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/JobPool.h"
#include "engine/core/Stream.h"
#include "engine/ui/Widgets.h"
#include "novel/NovelArgument.h"
#include "novel/ProgressWriter.h"
#include "novel/SaveLoadPanel.h"
#include "novel/SelfVoicing.h"
#include "novel/model/ReadLines.h"
#include "novel/model/ReadingSnapshot.h"
#include "novel/presenter/NovelDisplayPresenter.h"
#include "novel/view/NovelViews.h"
#include "structure/SceneManager.h"
#include "utils/Collection.h"
#include "utils/GameData.h"

namespace engine {
class ResourceRoot;
}

namespace oboro {

class ItemDisplay;

// What the novel screen asks of the in-game menu.
struct NovelMenuRequest {
    float TransitionDuration = 0.3f;
    // Called with the chapter path picked in the menu's chapter select.
    std::function<void(const std::string&)> OnChapterMove;
    // The save and load screens of the novel screen.
    std::function<void()> OnSave;
    std::function<void()> OnLoad;
};
// Loads the menu, runs it with the request and the source, and unloads it.
using NovelMenuOpener = std::function<engine::Task<>(NovelMenuRequest, engine::CancellationSource)>;

class NovelSceneManager : public SceneManager<NovelArgument> {
public:
    using Argument = NovelArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;
    engine::Task<> SelectMenuButton();

    // Scene settings.
    engine::Button* menuButton = nullptr;
    NovelDisplayPresenter* novelDisplayPresenter = nullptr;
    // Services.
    const engine::ResourceRoot* resources = nullptr;
    engine::AudioManager* audio = nullptr;
    engine::InputSystem* input = nullptr;
    NovelMenuOpener openMenu;
    // For F5 (ChapterReload.h): the caches whose pictures and templates are
    // read again, and the message shown when the chapter no longer reads.
    engine::SpriteCache* sprites = nullptr;
    engine::TemplateLibrary* templates = nullptr;
    engine::RichTextLabel* reloadMessage = nullptr;
    // The item pictures on the stage, which a reload sets back to how they
    // were when the line on screen began (may be null).
    ItemDisplay* itemDisplay = nullptr;

    // The chapter being played (empty before the first).
    const std::string& CurrentChapter() const { return _currentChapter; }
    bool IsMenuOpen() const { return _menuOpen; }
    // Publishes a chapter pick as the menu does (the menu's OnChapterMove).
    void MoveToChapter(const std::string& chapterPath) { _chapterSelectStream.OnNext(chapterPath); }
    // F5: reads the current chapter again and plays it from the line on
    // screen; when it no longer reads, says why and plays on. Returns the
    // error (empty when the chapter is played again).
    std::string ReloadChapter();

    // The reading state of the line on screen, as it was when the line
    // began (nullopt before the first line).
    const std::optional<ReadingSnapshot>& CurrentSnapshot() const { return _snapshot; }
    // Opens a reading state: the play on screen ends (at once, or when an
    // interstitial that cannot be interrupted is over), the stores and the
    // stage are put back and its line plays again. Returns false when it
    // names a chapter that does not read (nothing changes then).
    bool Restore(const ReadingSnapshot& snapshot);
    // One line back along the lines shown this visit (Backspace, Left), and
    // forward again (Right). False when there is nothing that way.
    bool StepBack();
    bool StepForward();
    // The line shown this visit that item `index` of the backlog dialog's
    // list is (its snapshot's place), when it can be gone back to: not the
    // line on screen, a choice's mark or a line from before a continue.
    std::optional<std::size_t> HistoryIndexOfBacklogItem(int index) const;
    // Goes back to that line (the dialog asked first).
    bool JumpToBacklogItem(int index);
    // How many lines can be stepped back now.
    std::size_t StepsBack() const { return _history.empty() ? 0 : _historyAt; }
    // The lines read, as stored when each line shows.
    const ReadLines& Read() const { return _readLines; }
    // The endings reached and pictures seen, as stored when each line shows.
    const Collection& Collected() const { return _collection; }
    // Saves the line on screen into a slot (SaveSlots.h; 0 is the quick
    // save), written off the frame thread. The line's snapshot is always a
    // safe point, whatever is under way (a fade, a choice, the title card,
    // the curtain, auto or skip): a load plays that line again from its
    // start. False before the first line.
    bool SaveToSlot(int slot);
    // Loads a slot; a damaged, newer or empty slot is refused with a note
    // on screen (and an error line for a damaged one). False when refused.
    bool LoadSlot(int slot);
    // The save or load screen over the novel screen (F2, F3, the menu).
    SaveLoadPanel* OpenSaveScreen(SaveLoadPanel::Mode mode);
    // A short note on screen that goes by itself ("クイックセーブしました").
    void ShowNote(const std::string& text);
    const std::string& Note() const { return _note; }
    static constexpr double NoteSeconds = 1.5;
    engine::RichTextLabel* noteLabel = nullptr;
    engine::SpriteCache* slotSprites = nullptr;

    // What keeping the reading state cost the frame at each line shown this
    // visit (the snapshot, the continue state and read line handed to the
    // writer), in milliseconds (the bench).
    const std::vector<float>& LineStateMilliseconds() const { return _lineStateMs; }
    // How long each save to a slot took this visit, from the press until its
    // record and thumbnail were on disk, in milliseconds (the bench).
    std::vector<float> SaveMilliseconds() const;
    // The next background and portrait the lines ahead put up: decoded for a
    // save's thumbnail before they show (once per picture).
    void PrepareStageAhead(const StageSnapshot& ahead);
    // Gives the thumbnail's decodes to the shared workers (else the writer does them).
    void UseJobs(engine::JobPool& jobs);

    // The story read aloud (V), when the program has speech.
    std::optional<SelfVoicing> voicing;

    // Waits until the progress written so far is on disk (tests, the bench).
    void FlushProgress() { _writer.Drain(); }
    // The most lines a step back goes (the backlog holds 20).
    static constexpr std::size_t HistoryLimit = 100;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static constexpr std::string_view SceneName = "Novel";
    bool IsDialogOpen() const;
    void GoToTitle();
    ReadingSnapshot TakeSnapshot(const Conversation& line, const Backlog& backlog, const std::string& chapterPath);
    void OnLineShown(const Conversation& line, const Backlog& backlog, TextDisplayInfo& modes,
                     const std::string& chapterPath);
    bool RestoreFromHistory(std::size_t index);

    engine::Subject<std::string> _chapterSelectStream;
    engine::Subject<int> _reloadStream;
    std::string _currentChapter;
    std::optional<int> _currentLineID;
    // The item pictures on show when the line on screen began.
    std::vector<std::string> _picturesAtLine;
    bool _menuOpen = false;

    engine::Subject<ReadingSnapshot> _restoreStream;
    // Every key the story can touch, read when the screen starts.
    std::vector<std::string> _storyKeys;
    std::optional<ReadingSnapshot> _snapshot;
    // The lines shown this visit, oldest first; _historyAt is the one on
    // screen. A step back restores an earlier one and keeps the later ones
    // for stepping forward, until a line other than theirs is shown.
    std::deque<ReadingSnapshot> _history;
    std::size_t _historyAt = 0;
    std::optional<std::size_t> _steppingTo;
    ReadLines _readLines;
    bool _readLinesLoaded = false;
    // Notes the line's picture and, on an ending's caption line, the ending.
    void Collect(const ReadingSnapshot& snapshot);
    Collection _collection;
    bool _collectionLoaded = false;
    std::vector<EndingEntry> _endings;
    std::vector<float> _lineStateMs;
    // The pictures of the stage on screen, decoded ahead for a save's
    // thumbnail by the writer (background and portrait, at their sizes there).
    // Of each size two: the one on show and the next, decoded before it shows.
    engine::ThumbnailPictures _thumbnailPictures{2};
    std::string _preparedStage;
    StageSnapshot _preparedAhead;
    // Decodes of the thumbnail's pictures (declared after them: its jobs end first).
    std::optional<engine::JobGroup> _pictureJobs;
    mutable std::mutex _saveMsMutex;
    std::vector<float> _saveMs;
    void PrepareThumbnail(std::vector<engine::ThumbnailLayer> layers);
    std::string _note;
    std::uint64_t _noteSerial = 0;
    engine::Ref<SaveLoadPanel> _saveScreen;
    ProgressWriter _writer;
};

// Everything the scene builder takes from the program.
struct NovelSceneServices {
    NovelViewServices Views;
    const engine::ResourceRoot* Resources = nullptr;
    engine::TemplateLibrary* Templates = nullptr;
    // Where a save's thumbnail pictures are decoded ahead (may be null: on
    // the progress writer then).
    engine::JobPool* Jobs = nullptr;
    CreditsContent Credits;
    NovelMenuOpener OpenMenu;
    // The player's reading pace (settings), read at every line; may be empty.
    std::function<NovelReadingSpeed()> ReadingSpeed;
    // The program's speech for self-voicing (V); empty: V does nothing.
    SelfVoicing::SpeechSource Speech;
};

// Builds the "Novel" scene: the views, the menu button, the method invoker
// with its receivers, the presenter and the controller.
void BuildNovelScene(engine::Scene& scene, const NovelSceneServices& services);
// Registers "Novel", and "ChapterDialog" and "BacklogDialog" unless they are.
void RegisterNovelScenes(engine::World& world, NovelSceneServices services);

}  // namespace oboro

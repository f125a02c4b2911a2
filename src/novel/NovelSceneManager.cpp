#include "novel/NovelSceneManager.h"

#include "structure/GameContext.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <chrono>

#include "ads/InterstitialView.h"
#include "backlog_dialog/BacklogSceneManager.h"
#include "csv_reader/CsvReader.h"
#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/platform/PageDownloads.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RichTextLabel.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/ChapterReload.h"
#include "novel/ChapterProduction.h"
#include "novel/NovelScenePorts.h"
#include "novel/OpenFlag.h"
#include "novel/ProgressStore.h"
#include "novel/ReadingState.h"
#include "novel/SaveSlots.h"
#include "novel/view/ViewSupport.h"
#include "utils/GameData.h"
#include "engine/storage/ResourceRoot.h"
#include "novel/conversation_methods/EffectReceivers.h"
#include "structure/TypeName.h"

namespace oboro {
namespace {

constexpr const char* RebooterScene = "GameRebooter";
// Scenes that sit over the novel screen and take Esc themselves.
constexpr std::string_view DialogScenes[] = {"Menu", "BacklogDialog", "ChapterDialog", "ChapterSelectDialog",
                                             "AdDeleteDialog"};

// Takes the exception by reference so that typeid sees the type really thrown: a
// std::runtime_error is logged under that name, not as std::exception.
void LogPlayFailure(const std::exception& error)
{
    engine::Log::Warning(std::string("ChapterPlayer : ") + error.what());
    // C++ exceptions carry no stack trace: name what was thrown instead.
    engine::Log::Warning("ChapterPlayer : " + DemangledName(typeid(error)) + " at oboro::NovelSceneManager::Procedure");
}

}  // namespace

void NovelSceneManager::Start()
{
    if (menuButton != nullptr) {
        menuButton->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) { SelectMenuButton().Forget(); })
            .AddTo(GetLifetime());
    }
    if (input != nullptr) {
        // F5 for writers: the chapter read again (ChapterReload.h).
        input->OnKeyAsObservable()
            .Subscribe([this](const engine::KeyEvent& key) {
                if (!key.Down) {
                    return;
                }
                if (key.Key == SDLK_F5 && !key.Repeat) {
                    ReloadChapter();
                } else if ((key.Key == SDLK_BACKSPACE || key.Key == SDLK_LEFT) && !IsDialogOpen()) {
                    StepBack();
                } else if (key.Key == SDLK_RIGHT && !IsDialogOpen()) {
                    StepForward();
                } else if (key.Key == SDLK_q && !key.Repeat && !IsDialogOpen()) {
                    if (SaveToSlot(SaveSlots::QuickSlot)) {
                        ShowNote("クイックセーブしました");
                    }
                } else if (key.Key == SDLK_l && !key.Repeat && !IsDialogOpen()) {
                    if (LoadSlot(SaveSlots::QuickSlot)) {
                        ShowNote("クイックロードしました");
                    }
                } else if (key.Key == SDLK_v && !key.Repeat && !IsDialogOpen() && voicing) {
                    voicing->SetOn(!voicing->IsOn());
                    ShowNote(voicing->IsOn() ? "読み上げ：オン" : "読み上げ：オフ");
                    if (voicing->IsOn() && _snapshot) {
                        voicing->LineShown(_snapshot->Speaker, _snapshot->Text, view::FrameSeconds(*this));
                    }
                } else if (key.Key == SDLK_F2 && !key.Repeat && !IsDialogOpen()) {
                    OpenSaveScreen(SaveLoadPanel::Mode::Save);
                } else if (key.Key == SDLK_F3 && !key.Repeat && !IsDialogOpen()) {
                    OpenSaveScreen(SaveLoadPanel::Mode::Load);
                }
            })
            .AddTo(GetLifetime());
        input->OnBackAsObservable()
            .Subscribe([this](const engine::Unit&) {
                if (!IsDialogOpen()) {
                    SelectMenuButton().Forget();
                }
            })
            .AddTo(GetLifetime());
    }
}

void NovelSceneManager::Update()
{
    // Esc and the back event can both ask for the menu. Whichever comes second finds _menuOpen set
    // and does nothing.
    if (input != nullptr && input->WasKeyPressed(SDLK_ESCAPE) && !IsDialogOpen()) {
        SelectMenuButton().Forget();
    }
}

std::string NovelSceneManager::ReloadChapter()
{
    // There is no line before a run has shown its first one, nor after the run has ended.
    if (!_currentLineID || resources == nullptr) {
        return "no chapter is playing";
    }
    // The qualifier is needed: inside the class the plain name finds this member function, not the
    // free one.
    std::string error = oboro::ReloadChapter(*resources, sprites, templates, _currentChapter, *_currentLineID);
    if (reloadMessage != nullptr) {
        // Called on success as well, where the empty text takes down the message of an earlier
        // failed reload.
        ShowReloadMessage(*reloadMessage, error);
    }
    if (!error.empty()) {
        engine::Log::Error("Reload : " + error);
        return error;
    }
    engine::Log::Info("Reload : " + _currentChapter + " from line ID " + std::to_string(*_currentLineID));
    // This only makes the request. Procedure's handler cancels the run, and the loop then reads
    // the file again and plays from this line.
    _reloadStream.OnNext(*_currentLineID);
    return {};
}

bool NovelSceneManager::IsDialogOpen() const
{
    // The dialog stack holds the interstitial's curtain too.
    if (_menuOpen || (_saveScreen && !_saveScreen->IsClosed()) || !DialogsOf(*this).IsEmpty()) {
        return true;
    }
    for (std::string_view name : DialogScenes) {
        if (Object().GetWorld().GetSceneByName(name) != nullptr) {
            return true;
        }
    }
    return false;
}

void NovelSceneManager::OnDestroy()
{
    // The backlog dialog's list stays: the backlog outlives the screen (the
    // menu over the title shows it, and a continue puts it back).
    _writer.Drain();
    SceneManager::OnDestroy();
}

ReadingSnapshot NovelSceneManager::TakeSnapshot(const Conversation& line, const Backlog& backlog,
                                                const std::string& chapterPath)
{
    ReadingSnapshot snapshot;
    snapshot.ChapterPath = chapterPath;
    snapshot.LineID = line.ID;
    snapshot.Values = ReadStoredValues(_storyKeys);
    snapshot.Items = ReadHeldItems();
    snapshot.Stage = novelDisplayPresenter->Stage();
    if (itemDisplay != nullptr) {
        snapshot.Stage.ItemPictures = itemDisplay->ShownPictures();
    }
    // The player has added the line itself: the snapshot keeps the lines
    // before it, and the line adds itself again when it plays again.
    bool lineInBacklog = !line.Text.empty() && line.Text != "Disable";
    int keep = backlog.Count() - (lineInBacklog ? 1 : 0);
    snapshot.Backlog.reserve(static_cast<std::size_t>(std::max(keep, 0)));
    for (const Backlog::BacklogItem& item : backlog.Enumerate()) {
        if (keep-- <= 0) {
            break;
        }
        snapshot.Backlog.push_back(item);
    }
    snapshot.Speaker = line.CharacterName == "Disable" ? std::string() : line.CharacterName;
    snapshot.Text = line.Text == "Disable" ? std::string() : line.Text;
    snapshot.ShownBackground = line.BackgroundPath.empty() ? snapshot.Stage.Background : line.BackgroundPath;
    snapshot.ShownPortrait = line.ImagePath.empty() ? snapshot.Stage.Portrait
                             : line.ImagePath == "Disable" ? std::string()
                                                           : line.ImagePath;
    return snapshot;
}

void NovelSceneManager::OnLineShown(const Conversation& line, const Backlog& backlog, TextDisplayInfo& modes,
                                    const std::string& chapterPath)
{
    auto started = std::chrono::steady_clock::now();
    ReadingSnapshot snapshot = TakeSnapshot(line, backlog, chapterPath);
    if (_steppingTo && *_steppingTo < _history.size() && _history[*_steppingTo].ChapterPath == snapshot.ChapterPath &&
        _history[*_steppingTo].LineID == snapshot.LineID) {
        _historyAt = *_steppingTo;
        _history[_historyAt] = snapshot;
    } else {
        if (!_history.empty() && _historyAt + 1 < _history.size()) {
            _history.erase(_history.begin() + static_cast<std::ptrdiff_t>(_historyAt + 1), _history.end());
        }
        _history.push_back(snapshot);
        while (_history.size() > HistoryLimit) {
            _history.pop_front();
        }
        _historyAt = _history.size() - 1;
    }
    _steppingTo.reset();
    if (voicing) {
        voicing->LineShown(snapshot.Speaker, snapshot.Text, view::FrameSeconds(*this));
    }
    _snapshot = snapshot;
    // A new picture on the stage: the writer decodes it for a save's
    // thumbnail while the line plays, so the save itself only draws it.
    // (Where the writer runs on the frame thread, the save decodes them itself.)
    if (std::string stage = snapshot.ShownBackground + "\n" + snapshot.ShownPortrait;
        ProgressWriter::WritesAside() && stage != _preparedStage && resources != nullptr) {
        _preparedStage = std::move(stage);
        PrepareThumbnail(SaveSlots::ThumbnailLayers(snapshot.ShownStage(), *resources));
    }
    Collect(snapshot);
    _writer.Post(std::string(ProgressKeys::Continue), [snapshot = std::move(snapshot)] { SaveContinueState(snapshot); });

    if (!_readLinesLoaded) {
        _readLines = LoadReadLines();
        _readLinesLoaded = true;
    }
    if (_readLines.Mark(chapterPath, line.ID)) {
        // Skip reads only what was read before, unless the player chose otherwise.
        if (modes.IsSkip.Value() && SkipStopsAtUnread()) {
            engine::Log::Info("Skip stops at an unread line: " + chapterPath + " line " + std::to_string(line.ID));
            modes.SetSkip();
        }
        _writer.Post(std::string(ProgressKeys::ReadLines), [lines = _readLines] { SaveReadLines(lines); });
    }
    _lineStateMs.push_back(
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count());
}

void NovelSceneManager::Collect(const ReadingSnapshot& snapshot)
{
    if (!_collectionLoaded) {
        _collection = Collection::Load();
        _collectionLoaded = true;
    }
    bool added = false;
    if (snapshot.ShownBackground != "Backgrounds/Black" && _collection.AddPicture(snapshot.ShownBackground)) {
        added = true;
    }
    for (const EndingEntry& ending : _endings) {
        if (ending.lineId == snapshot.LineID && ending.chapterPath == snapshot.ChapterPath &&
            _collection.AddEnding(ending.name)) {
            engine::Log::Info("Ending reached: " + ending.name);
            added = true;
        }
    }
    if (added) {
        _writer.Post(std::string(Collection::Key), [collection = _collection] { Collection::Save(collection); });
    }
}

bool NovelSceneManager::Restore(const ReadingSnapshot& snapshot)
{
    if (resources == nullptr) {
        return false;
    }
    bool exists = false;
    try {
        exists = resources->Exists(snapshot.ChapterPath, engine::ResourceKind::Text);
    } catch (const std::exception&) {
    }
    if (!exists) {
        engine::Log::Error("Restore : the chapter \"" + snapshot.ChapterPath + "\" does not exist");
        return false;
    }
    _restoreStream.OnNext(snapshot);
    return true;
}

bool NovelSceneManager::SaveToSlot(int slot)
{
    if (!_snapshot) {
        ShowNote("まだセーブできる場面がありません");
        return false;
    }
    std::vector<engine::ThumbnailLayer> layers;
    if (resources != nullptr) {
        layers = SaveSlots::ThumbnailLayers(_snapshot->ShownStage(), *resources);
    }
    engine::Log::Info("Save : " + SaveSlots::SlotKey(slot) + " at " + _snapshot->ChapterPath + " line ID " +
                      std::to_string(_snapshot->LineID));
    _writer.Post(SaveSlots::SlotKey(slot), [this, slot, snapshot = *_snapshot, savedAt = SaveSlots::Now(),
                                            layers = std::move(layers), pressed = std::chrono::steady_clock::now()] {
        SaveSlots::WriteSlot(slot, snapshot, savedAt, layers, &_thumbnailPictures);
        float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - pressed).count();
        std::lock_guard lock(_saveMsMutex);
        _saveMs.push_back(ms);
    }, WriteOrder::First);
    return true;
}

std::vector<float> NovelSceneManager::SaveMilliseconds() const
{
    std::lock_guard lock(_saveMsMutex);
    return _saveMs;
}

void NovelSceneManager::PrepareStageAhead(const StageSnapshot& ahead)
{
    if (!ProgressWriter::WritesAside() || resources == nullptr) {
        return;
    }
    StageSnapshot stage;
    if (ahead.Background != _preparedAhead.Background) {
        stage.Background = _preparedAhead.Background = ahead.Background;
    }
    if (ahead.Portrait != _preparedAhead.Portrait) {
        stage.Portrait = _preparedAhead.Portrait = ahead.Portrait;
    }
    if (!stage.Background.empty() || !stage.Portrait.empty()) {
        PrepareThumbnail(SaveSlots::ThumbnailLayers(stage, *resources));
    }
}

void NovelSceneManager::UseJobs(engine::JobPool& jobs) { _pictureJobs.emplace(jobs, "thumbnail pictures"); }

void NovelSceneManager::PrepareThumbnail(std::vector<engine::ThumbnailLayer> layers)
{
    auto prepare = [this, layers = std::move(layers)] { SaveSlots::PrepareThumbnail(layers, _thumbnailPictures); };
    if (_pictureJobs) {
        // Beside the writes, so a save waits for no decode of a picture it
        // may not even need.
        _pictureJobs->Submit(engine::JobPriority::Low, std::move(prepare));
    } else {
        _writer.Post("Thumbnail", std::move(prepare));
    }
}

bool NovelSceneManager::LoadSlot(int slot)
{
    _writer.Drain();  // a save of this slot still on its way is read as saved
    SaveSlots::SlotInfo info = SaveSlots::ReadSlot(slot);
    switch (info.State) {
    case SaveSlots::SlotState::Empty:
        ShowNote("セーブデータがありません");
        return false;
    case SaveSlots::SlotState::Damaged:
        engine::Log::Error("Load : " + SaveSlots::SlotKey(slot) + " does not load: " + info.Problem);
        ShowNote("セーブデータが壊れているため読み込めません");
        return false;
    case SaveSlots::SlotState::Saved:
        break;
    }
    if (!Restore(*info.Snapshot)) {
        ShowNote("このセーブデータの章が見つかりません");
        return false;
    }
    engine::Log::Info("Load : " + SaveSlots::SlotKey(slot) + " at " + info.Snapshot->ChapterPath + " line ID " +
                      std::to_string(info.Snapshot->LineID));
    return true;
}

SaveLoadPanel* NovelSceneManager::OpenSaveScreen(SaveLoadPanel::Mode mode)
{
    if (_saveScreen && !_saveScreen->IsClosed()) {
        return _saveScreen.Get();
    }
    SaveLoadPanelServices services;
    services.Read = [this](int slot) {
        _writer.Drain();
        return SaveSlots::ReadSlot(slot);
    };
    services.Save = [this](int slot) {
        bool saved = SaveToSlot(slot);
        if (saved) {
            ShowNote("No." + std::to_string(slot) + " にセーブしました");
        }
        return saved;
    };
    services.Load = [this](int slot) {
        bool loaded = LoadSlot(slot);
        if (loaded) {
            ShowNote("No." + std::to_string(slot) + " を読み込みました");
        }
        return loaded;
    };
    services.Delete = [this](int slot) {
        _writer.Post(SaveSlots::SlotKey(slot), [slot] { SaveSlots::DeleteSlot(slot); });
        _writer.Drain();
    };
    services.Caption = [captions = resources != nullptr ? ReadChapterList(*resources) : std::vector<ChapterEntry>{}](
                           const std::string& path) {
        for (const ChapterEntry& entry : captions) {
            if (entry.chapterPath == path) {
                return entry.caption;
            }
        }
        return path;
    };
    services.Sprites = slotSprites;
    if (resources != nullptr) {
        services.StagePictures = [this](const ReadingSnapshot& snapshot) {
            return SaveSlots::StagePictures(snapshot.ShownStage(), *resources);
        };
    }
    services.Input = input;
    _saveScreen = &SaveLoadPanel::Open(Object(), mode, std::move(services));
    return _saveScreen.Get();
}

void NovelSceneManager::ShowNote(const std::string& text)
{
    _note = text;
    engine::Log::Info("Note : " + text);
    if (noteLabel == nullptr) {
        return;
    }
    noteLabel->SetText(text);
    noteLabel->Object().Parent()->Parent()->SetActive(true);
    std::uint64_t serial = ++_noteSerial;
    Async(*this, [this, serial]() -> engine::Task<> {
        co_await engine::Delay(NoteSeconds);
        if (serial == _noteSerial && noteLabel != nullptr) {
            noteLabel->Object().Parent()->Parent()->SetActive(false);
            _note.clear();
        }
    }).Forget();
}

bool NovelSceneManager::RestoreFromHistory(std::size_t index)
{
    if (index >= _history.size()) {
        return false;
    }
    ReadingSnapshot snapshot = _history[index];
    std::optional<std::size_t> before = _steppingTo;
    _steppingTo = index;
    if (!Restore(snapshot)) {
        _steppingTo = before;
        return false;
    }
    return true;
}

std::optional<std::size_t> NovelSceneManager::HistoryIndexOfBacklogItem(int index) const
{
    const std::vector<Utils::BacklogItem>& items = BacklogSceneManager::CurrentBacklog(Object().GetWorld());
    if (index < 0 || static_cast<std::size_t>(index) >= items.size() || _history.empty()) {
        return std::nullopt;
    }
    // The lines shown and the list's items, walked back from the newest in
    // step: each line with text put one item in (a choice's mark is the
    // presenter's, not a line).
    int item = static_cast<int>(items.size()) - 1;
    for (std::size_t h = _historyAt + 1; h-- > 0;) {
        if (_history[h].Text.empty()) {
            continue;
        }
        while (item >= 0 && items[static_cast<std::size_t>(item)].Text.starts_with("→ ")) {
            --item;
        }
        if (item < 0 || items[static_cast<std::size_t>(item)].Text != _history[h].Text) {
            return std::nullopt;  // out of step: the list is older than the lines kept
        }
        if (item == index) {
            return h == _historyAt ? std::nullopt : std::optional<std::size_t>(h);
        }
        --item;
    }
    return std::nullopt;
}

bool NovelSceneManager::JumpToBacklogItem(int index)
{
    std::optional<std::size_t> at = HistoryIndexOfBacklogItem(index);
    return at && RestoreFromHistory(*at);
}

bool NovelSceneManager::StepBack()
{
    std::size_t at = _steppingTo.value_or(_historyAt);
    if (_history.empty() || at == 0) {
        return false;
    }
    return RestoreFromHistory(at - 1);
}

bool NovelSceneManager::StepForward()
{
    std::size_t at = _steppingTo.value_or(_historyAt);
    if (at + 1 >= _history.size()) {
        return false;
    }
    return RestoreFromHistory(at + 1);
}

// Loading in Single mode replaces the novel scene itself, so Procedure returns right after each
// call.
void NovelSceneManager::GoToTitle()
{
    Object().GetWorld().LoadSceneAsync(RebooterScene, engine::LoadMode::Single);
}

engine::Task<> NovelSceneManager::Procedure(Argument argument, engine::CancellationSource ctx)
{
    GetLifetime().Own(ctx);
    Backlog backlog;
    bool firstRun = true;
    std::optional<int> reloadAt;
    std::optional<ReadingSnapshot> restoreTo = std::move(argument.Resume);
    argument.Resume.reset();
    _storyKeys = ReadStoryStateKeys(*resources);
    try {
        if (std::optional<std::string> text = resources->TryReadText(EndingListPath)) {
            _endings = ParseEndingList(*text);
        }
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(EndingListPath) + " cannot be read: " + error.what());
    }
    while (true) {
        // A reload plays the same chapter again from its line, keeping the
        // choices' saved state; a restore plays a snapshot's line on its
        // stage and stores; every other run starts the chapter afresh.
        std::optional<ReadingSnapshot> restoring = std::move(restoreTo);
        restoreTo.reset();
        if (restoring) {
            argument.ChapterPath = restoring->ChapterPath;
        }
        bool cleanUp = !reloadAt && !restoring;
        int startId = restoring ? restoring->LineID : reloadAt ? *reloadAt : firstRun ? argument.ID : 0;
        Chapter chapter(argument.ChapterPath, startId);
        bool keepStage = reloadAt.has_value();
        reloadAt.reset();
        firstRun = false;
        _currentChapter = argument.ChapterPath;
        bool readable = true;
        try {
            CsvReader(*resources).Read(argument.ChapterPath, chapter);
        } catch (const std::exception& error) {
            LogPlayFailure(error);
            readable = false;
        }
        if (!readable) {
            GoToTitle();
            co_return;
        }
        // On the web page a chapter's pictures and music may still be on
        // their way: the chapter waits for them, with the page's note.
        co_await engine::WaitForDownloads(argument.ChapterPath, ctx.Token());
        // The story has begun: the browser is asked to keep what is stored.
        engine::KeepStoredGame();
        if (restoring) {
            RestoreStores(*restoring);
            backlog.Clear();
            for (const Backlog::BacklogItem& item : restoring->Backlog) {
                backlog.Add(item);
            }
            if (!_steppingTo) {
                // A continue or a load starts the lines to step back over afresh.
                _history.clear();
                _historyAt = 0;
            }
        }

        // Their pictures decode on the worker while the run gets going.
        novelDisplayPresenter->LoadChapterStartAhead(chapter);
        ChapterPlayer player(backlog);
        // A jump to a chapter that is not there fails the run (and marks
        // nothing as reached) rather than be taken.
        player.SetChapterExistsQuery([this](const std::string& path) {
            try {
                return resources->Exists(path, engine::ResourceKind::Text);
            } catch (const std::exception&) {
                return false;  // a path the resource root refuses
            }
        });
        TextDisplayInfo modes;
        CancelData cancelData;
        engine::CancellationSource run = engine::CancellationSource::CreateLinked(ctx.Token());
        // Before the presenter's: the pictures are noted before the line's
        // methods change them. A reload plays the line on screen again, its
        // methods included, on the stage as it was when that line began.
        engine::Disposable shown =
            player.DisplayAsObservable().Subscribe([this, &backlog, &modes, &player](const Conversation& line) {
                _currentLineID = line.ID;
                if (itemDisplay != nullptr) {
                    _picturesAtLine = itemDisplay->ShownPictures();
                }
                OnLineShown(line, backlog, modes, player.ChapterPath());
            });
        if (keepStage && itemDisplay != nullptr) {
            itemDisplay->ShowOnly(_picturesAtLine);
        }
        novelDisplayPresenter->Init({&player, &backlog, &modes, run.Token(), keepStage});
        if (restoring) {
            novelDisplayPresenter->RestoreStage(restoring->Stage);
            if (itemDisplay != nullptr) {
                itemDisplay->ShowOnly(restoring->Stage.ItemPictures);
            }
        }
        bool picked = false;
        engine::Disposable pick = _chapterSelectStream.Subscribe([&](const std::string& path) {
            cancelData.ChapterPath = path;
            argument.ChapterPath = path;
            argument.ID = 0;
            picked = true;
            restoreTo.reset();
            run.Cancel();
        });
        engine::Disposable reload = _reloadStream.Subscribe([&](const int& lineId) {
            reloadAt = lineId;
            run.Cancel();
        });
        engine::Disposable restore = _restoreStream.Subscribe([&](const ReadingSnapshot& snapshot) {
            restoreTo = snapshot;
            run.Cancel();
        });
        bool failed = false;
        bool again = false;
        try {
            co_await player.Play(chapter, cancelData, cleanUp, run.Token());
        } catch (const engine::OperationCanceled& error) {
            if (reloadAt || restoreTo) {
                again = true;  // played again below, from the reloaded file or the snapshot
            } else if (!picked) {
                throw;  // the screen itself is going away
            } else {
                LogPlayFailure(error);
                cancelData.IsCanceled = true;
            }
        } catch (const std::exception& error) {
            LogPlayFailure(error);
            cancelData.IsCanceled = true;
            failed = true;
        }
        // Ends the presenter's work for this run before the player goes.
        run.Cancel();
        pick.Dispose();
        reload.Dispose();
        restore.Dispose();
        shown.Dispose();
        _currentLineID.reset();

        // A restore asked for while the play could not be cancelled (an
        // interstitial) is carried out once it is over, whatever came of it.
        if (again || restoreTo) {
            co_await engine::Yield(ctx.Token());
            continue;
        }
        // A reload asked for while the play could not be cancelled (an
        // interstitial) gives way to how the play ended.
        reloadAt.reset();
        if (cancelData.IsCanceled) {
            co_await engine::Yield(ctx.Token());
            if (cancelData.GotoTitle || failed || cancelData.ChapterPath.empty()) {
                GoToTitle();
                co_return;
            }
            argument.ChapterPath = cancelData.ChapterPath;
            cancelData.Init();
            continue;
        }
        // The lines ran out without a jump: the story has nowhere to go.
        engine::Log::Warning("ChapterPlayer : " + argument.ChapterPath + " ended without a jump");
        GoToTitle();
        co_return;
    }
}

engine::Task<> NovelSceneManager::SelectMenuButton()
{
    if (_menuOpen) {
        co_return;
    }
    OpenFlag open(_menuOpen);
    if (audio != nullptr) {
        try {
            audio->PlayEffect("SE/ClickYes", {});
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("NovelSceneManager : ") + error.what());
        }
    }
    if (!openMenu) {
        engine::Log::Error("MenuSceneManager is nothing.");
        co_return;
    }
    NovelMenuRequest request;
    request.TransitionDuration = 0.3f;
    request.OnChapterMove = [this](const std::string& path) { _chapterSelectStream.OnNext(path); };
    request.OnSave = [this] { OpenSaveScreen(SaveLoadPanel::Mode::Save); };
    request.OnLoad = [this] { OpenSaveScreen(SaveLoadPanel::Mode::Load); };
    engine::CancellationSource source = engine::CancellationSource::CreateLinked(GetLifetime().Token());
    co_await openMenu(std::move(request), source);
}

void BuildNovelScene(engine::Scene& scene, const NovelSceneServices& services)
{
    engine::GameObject& root = scene.CreateObject("Novel");
    engine::RectTransform::Require(root).Stretch();
    NovelViews views = BuildNovelViews(root, services.Views, services.Credits);
    InterstitialView& interstitial = InterstitialView::Build(root);

    // The menu button, top right, over the text window and under the choices.
    engine::GameObject& menuCanvas = root.CreateChild("MenuCanvas");
    engine::RectTransform::Require(menuCanvas).Stretch();
    auto& menuCanvasComponent = menuCanvas.AddComponent<engine::Canvas>();
    menuCanvasComponent.SetSortOrder(NovelCanvasOrder::Text + 1);
    menuCanvasComponent.SetRole(engine::CanvasRole::Interface);
    engine::GameObject& menuObject = menuCanvas.CreateChild("MenuButton");
    auto& menuTransform = engine::RectTransform::Require(menuObject);
    menuTransform.SetAnchors({1, 1}, {1, 1});
    menuTransform.SetPivot({1, 1});
    menuTransform.SetAnchoredPosition({-30, -30});
    menuTransform.SetSizeDelta({220, 96});
    auto& menuImage = menuObject.AddComponent<engine::Image>();
    menuImage.SetColor({0.08f, 0.07f, 0.12f, 0.8f});
    menuImage.SetFrameKind(engine::FrameKind::Button);
    auto& menuButton = menuObject.AddComponent<engine::Button>();
    engine::GameObject& menuLabelObject = menuObject.CreateChild("Text");
    engine::RectTransform::Require(menuLabelObject).Stretch();
    auto& menuLabel = menuLabelObject.AddComponent<engine::RichTextLabel>();
    engine::TextStyle style;
    style.DefaultSize = 44;
    style.Horizontal = engine::HorizontalAlignment::Center;
    style.Vertical = engine::VerticalAlignment::Middle;
    menuLabel.SetStyle(style);
    menuLabel.SetText("メニュー");

    auto& ports = root.AddComponent<NovelScenePorts>(views, interstitial);

    // The method invoker and its receivers share one object.
    engine::GameObject& methods = root.CreateChild("ConversationMethods");
    auto& invoker = methods.AddComponent<ConversationMethodsInvoker>();
    auto& fader = methods.AddComponent<CharacterFader>();
    fader.image = views.Character->character;
    fader.portrait = views.Character;
    methods.AddComponent<CharacterMover>().image = views.Character->character;
    methods.AddComponent<FadeBGM>().audio = services.Views.Audio;
    methods.AddComponent<FlagSaver>();
    auto& items = methods.AddComponent<ItemDisplay>();
    items.itemDisplayParent = views.ItemParent;
    items.templates = services.Templates;
    methods.AddComponent<Shaker>().shakeObject = views.Stage;
    methods.AddComponent<ChapterProduction>();

    auto& presenter = root.AddComponent<NovelDisplayPresenter>();
    presenter.novelDisplayView = &ports.Display();
    presenter.characterView = &ports.Character();
    presenter.methodsInvoker = &invoker;
    presenter.selectViews = &ports.Choices();
    presenter.interstitialView = &ports.Interstitial();
    presenter.endingViews = &ports.Ending();
    presenter.backlogDialog = &ports.Backlog();
    presenter.audio = services.Views.Audio;
    presenter.templates = services.Templates;
    presenter.sprites = services.Views.Sprites;
    presenter.resources = services.Resources;
    presenter.readingSpeed = services.ReadingSpeed;

    auto& manager = root.AddComponent<NovelSceneManager>();
    // A line of the backlog tapped goes back there (the dialog asks first).
    ports.Backlog().CanJumpTo = [&manager](int index) { return manager.HistoryIndexOfBacklogItem(index).has_value(); };
    ports.Backlog().OnJump = [&manager](int index) { manager.JumpToBacklogItem(index); };
    manager.menuButton = &menuButton;
    manager.novelDisplayPresenter = &presenter;
    if (services.Speech) {
        manager.voicing.emplace(services.Speech);
        views.Display->holdsAuto = [&manager] { return manager.voicing->HoldsAuto(view::FrameSeconds(manager)); };
        views.Display->OnAdvanceAsObservable()
            .Subscribe([&manager](const engine::Unit&) { manager.voicing->Stop(); })
            .AddTo(manager.GetLifetime());
    }
    if (services.Jobs != nullptr) {
        manager.UseJobs(*services.Jobs);
    }
    presenter.stageAhead = [&manager](const StageSnapshot& ahead) { manager.PrepareStageAhead(ahead); };
    manager.resources = services.Resources;
    manager.audio = services.Views.Audio;
    manager.input = services.Views.Input;
    manager.openMenu = services.OpenMenu;
    manager.sprites = services.Views.Sprites;
    manager.templates = services.Templates;
    manager.itemDisplay = &items;
    manager.reloadMessage = &BuildReloadMessage(root);
    manager.noteLabel = &BuildReloadMessage(root);
    manager.slotSprites = services.Views.Sprites;
}

void RegisterNovelScenes(engine::World& world, NovelSceneServices services)
{
    // Dialog scenes that are already registered are kept as they are; the novel scene below is
    // registered without such a check.
    if (!world.IsSceneRegistered(ChapterDialogSceneManager::Name())) {
        RegisterChapterDialogScene(world);
    }
    if (!world.IsSceneRegistered(BacklogSceneManager::Name())) {
        // Uses services, so it has to stay above the lambda that moves them away. The lambda then
        // keeps them for each later build of the scene.
        RegisterBacklogDialogScene(world, {services.Views.Audio, services.Views.Input});
    }
    world.RegisterScene(std::string(NovelSceneManager::Name()),
                        [services = std::move(services)](engine::Scene& scene) { BuildNovelScene(scene, services); });
}

}  // namespace oboro

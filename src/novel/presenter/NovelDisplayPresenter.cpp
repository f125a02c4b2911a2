#include "novel/presenter/NovelDisplayPresenter.h"

#include <charconv>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "csv_reader/CsvReader.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "novel/OpenFlag.h"
#include "novel/ScriptArguments.h"
#include "novel/presenter/ScriptVocabulary.h"

namespace oboro {
namespace {

// The caption an ending closes with: "——NAME　終——".
bool IsEndCaption(std::string_view text)
{
    constexpr std::string_view Dashes = "——";
    constexpr std::string_view End = "終——";
    return text.size() > Dashes.size() + End.size() && text.starts_with(Dashes) && text.ends_with(End);
}

// In the portrait, music and name columns this word switches the thing off, while an empty cell
// leaves it as it is.
constexpr std::string_view Disable = "Disable";

// Runs one step of a line; a failure is a script error of `what` (a column
// or a method), logged, and the step is skipped.
template <class Step>
void Guarded(const std::string& chapterPath, int lineId, std::string_view what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        LogScriptError(chapterPath, lineId, what, error.what());
    }
}

// The seconds of a wait method of the line, or nullopt when the line has
// none or its argument is a script error (logged).
std::optional<double> WaitSeconds(const Conversation& line, std::string_view name, const std::string& chapterPath)
{
    const ConversationMethod* method = line.FindMethod(name);
    if (method == nullptr) {
        return std::nullopt;
    }
    try {
        return NumberAt(name, method->Args, 0);
    } catch (const ScriptError& error) {
        LogScriptError(chapterPath, line.ID, name, error.what());
        return std::nullopt;
    }
}

// The choice views, with the choice taken noted in the backlog ("→ " and
// the button's text) and the dialog's list brought up to date.
class NotingChoiceViews final : public IChoiceViews {
public:
    NotingChoiceViews(IChoiceViews& views, Backlog* backlog, IBacklogDialog* dialog)
        : _views(views)
        , _backlog(backlog)
        , _dialog(dialog)
    {
    }
    engine::Task<int> Show(const ChoiceRequest& request, engine::CancellationToken token) override
    {
        int pick = co_await _views.Show(request, std::move(token));
        if (_backlog != nullptr && pick >= 0 && pick < request.ButtonCount()) {
            _backlog->Add({std::string(), "→ " + request.Texts[static_cast<std::size_t>(pick)]});
            if (_dialog != nullptr) {
                _dialog->SetBacklog(*_backlog);
            }
        }
        co_return pick;
    }
    void DisableSelect() override { _views.DisableSelect(); }

private:
    IChoiceViews& _views;
    Backlog* _backlog;
    IBacklogDialog* _dialog;
};

}  // namespace

void NovelDisplayPresenter::Init(Argument argument)
{
    // Ends the run before: its handlers, its subscriptions, its references.
    _runSource.Cancel();
    CancelLineHandlers();
    _disposable.Clear();
    _chaptersAhead.clear();
    _argument = argument;
    _runSource = engine::CancellationSource::CreateLinked(argument.RunToken);
    _runEnded = std::make_unique<engine::CancellationRegistration>(_runSource.Token(), [this] {
        // The run is over: nothing of it may touch the display or its player again.
        CancelLineHandlers();
        _disposable.Clear();
        _argument = Argument{};
        _skipHeldByKey = false;
    });

    if (!argument.KeepStage) {
        characterView->DisableCharacter();
        _portraitPath.clear();
    }
    novelDisplayView->SetText(std::string(Disable), false, false, timings.SecondsPerCharacter).Forget();
    novelDisplayView->InitBackground();
    if (selectViews != nullptr) {
        selectViews->DisableSelect();
    }
    if (methodsInvoker != nullptr && !argument.KeepStage) {
        methodsInvoker->Init();
    }

    ChapterPlayer& player = *argument.ChapterPlayer;
    TextDisplayInfo& modes = *argument.TextDisplayInfo;
    _disposable.Add(player.DisplayAsObservable().Subscribe([this](const Conversation& line) { OnLine(line); }));
    double throttle = timings.ButtonThrottleSeconds;
    _disposable.Add(novelDisplayView->OnBacklogAsObservable().ThrottleFirst(throttle).Subscribe(
        [this](const engine::Unit&) { OpenBacklog().Forget(); }));
    _disposable.Add(novelDisplayView->OnSkipAsObservable().ThrottleFirst(throttle).Subscribe([this](const engine::Unit&) {
        if (_argument.TextDisplayInfo != nullptr) {
            _argument.TextDisplayInfo->SetSkip();
        }
    }));
    _disposable.Add(novelDisplayView->OnAutoAsObservable().ThrottleFirst(throttle).Subscribe([this](const engine::Unit&) {
        if (_argument.TextDisplayInfo != nullptr) {
            _argument.TextDisplayInfo->SetAuto();
        }
    }));
    _disposable.Add(novelDisplayView->OnSkipHoldAsObservable().Subscribe([this](const bool& held) { FollowSkipHold(held); }));
    _disposable.Add(modes.IsSkip.Subscribe([this](const bool& value) { novelDisplayView->SetSkipButton(value); }));
    _disposable.Add(modes.IsAuto.Subscribe([this](const bool& value) { novelDisplayView->SetAutoButton(value); }));
    _disposable.Add(player.RequestInterstitialAsAsObservable().Subscribe(
        [this, &player](const engine::Unit&) { RunInterstitial(&player).Forget(); }));
    engine::CancellationToken runToken = _runSource.Token();
    _disposable.Add(player.RequestEndRollAsObservable().Subscribe(
        [this, &player, runToken](const engine::Unit&) { RunEndRoll(&player, runToken).Forget(); }));
}

// Finished handlers stay in the list until OnLine removes them, so a list that is not empty does
// not mean a line is in progress.
bool NovelDisplayPresenter::IsHandlingLine() const
{
    for (const auto& handler : _lineHandlers) {
        if (!handler.IsCompleted()) {
            return true;
        }
    }
    return false;
}

void NovelDisplayPresenter::CancelLineHandlers()
{
    // Cancelled handlers unwind at once; their handles are let go when the
    // next line comes (one may be the caller further up the stack).
    for (auto& handler : _lineHandlers) {
        handler.Cancel();
    }
}

void NovelDisplayPresenter::OnLine(const Conversation& line)
{
    std::erase_if(_lineHandlers, [](const engine::Task<>& handler) { return handler.IsCompleted(); });
    // The run and its token are passed by value, so the handler keeps to its own player even after
    // Init has stored another run.
    _lineHandlers.push_back(HandleLine(line, _argument, _runSource.Token()));
}

// Takes copies, because the coroutine goes on after the call that delivered the line has returned.
// A failed line is logged and the story moves on; a cancellation that belongs to the run or to the
// presenter's end is passed up, so no further line is asked for.
engine::Task<> NovelDisplayPresenter::HandleLine(Conversation line, Argument run, engine::CancellationToken runToken)
{
    std::string chapterPath = run.ChapterPlayer->ChapterPath();
    // C++ allows no co_await inside a catch block, so the handler only sets this flag and the wait
    // follows after it.
    bool interrupted = false;
    try {
        co_await ShowLine(line, run);
    } catch (const engine::OperationCanceled&) {
        if (runToken.IsCancellationRequested() || !GetLifetime().IsAlive()) {
            throw;
        }
        interrupted = true;
    } catch (const std::exception& error) {
        engine::Log::Error("NovelDisplayPresenter : " + chapterPath + " line " + std::to_string(line.ID) + ": " +
                           error.what());
    }
    if (interrupted) {
        // Something the line waited on went away. When that is the screen
        // itself being torn down, the presenter's own end follows within the
        // frame and ends this wait; only otherwise is the line given up.
        co_await engine::Yield(runToken);
        engine::Log::Error("NovelDisplayPresenter : " + chapterPath + " line " + std::to_string(line.ID) +
                           " was cut short by a cancelled effect");
    }
    novelDisplayView->SetTextNone();
    co_await engine::DelayFrames(timings.FramesBeforeNextLine, runToken);
    // The delay above carries the run's token, so a run left during those frames does not get
    // here.
    run.ChapterPlayer->RequestNextConversation();
}

engine::Task<> NovelDisplayPresenter::ShowLine(const Conversation& line, const Argument& run)
{
    const std::string chapterPath = run.ChapterPlayer->ChapterPath();
    if (backlogDialog != nullptr && run.Backlog != nullptr) {
        backlogDialog->SetBacklog(*run.Backlog);
    }
    LoadAhead(*run.ChapterPlayer, line);
    Guarded(chapterPath, line.ID, "ImagePath", [&] { ApplyPortrait(line); });
    Guarded(chapterPath, line.ID, "BGMPath", [&] { ApplyMusic(line); });
    Guarded(chapterPath, line.ID, "SEPath", [&] { ApplySoundEffect(line); });
    Guarded(chapterPath, line.ID, "BackgroundImagePath", [&] { ApplyBackground(line); });

    TextDisplayInfo& modes = *run.TextDisplayInfo;
    float secondsPerCharacter = timings.SecondsPerCharacter;
    if (readingSpeed) {
        NovelReadingSpeed pace = readingSpeed();
        secondsPerCharacter = pace.SecondsPerCharacter;
        novelDisplayView->SetAutoDelay(pace.AutoDelaySeconds);
    }
    auto speed = [&] { return modes.IsSkip.Value() ? timings.SkipSecondsPerCharacter : secondsPerCharacter; };
    if (line.Text == Disable) {
        co_await novelDisplayView->SetText(std::string(Disable), modes.IsAuto.Value(), modes.IsSkip.Value(), speed());
    }

    co_await RunMethods(line, chapterPath);

    if (std::optional<double> seconds = WaitSeconds(line, "WaitTextDisplay", chapterPath)) {
        co_await engine::Delay(*seconds);
    }
    if (std::optional<double> seconds = WaitSeconds(line, "WaitTextDisplayWithDisableCharacterName", chapterPath)) {
        std::string name = line.CharacterName;
        novelDisplayView->SetCharacterName("");
        co_await engine::Delay(*seconds);
        novelDisplayView->SetCharacterName(name == Disable ? std::string_view() : std::string_view(name));
    }

    if (!line.CharacterName.empty()) {
        novelDisplayView->SetCharacterName(line.CharacterName == Disable ? std::string_view() : line.CharacterName);
    }

    bool skip = modes.IsSkip.Value();
    bool autoMode = modes.IsAuto.Value();
    // An ending's closing caption ("——朧灯綺譚　終——") is its end card.
    novelDisplayView->SetEndCard(IsEndCaption(line.Text));
    co_await novelDisplayView->SetText(line.Text, autoMode, skip, speed());

    if (selectViews != nullptr) {
        NotingChoiceViews views(*selectViews, run.Backlog, backlogDialog);
        std::optional<int> target = co_await ChoiceRules::Run(line, chapterPath, modes, views, {});
        if (target) {
            run.ChapterPlayer->RequestGoto(*target);
        }
    }
}

void NovelDisplayPresenter::LoadAhead(const ChapterPlayer& player, const Conversation& current)
{
    if (sprites != nullptr) {
        // What this line looks ahead to is what stays decoded ahead: the
        // guesses of the lines before for branches not taken, and pictures
        // of lines gone, are kept from now on only within the budget.
        sprites->BeginAheadRound();
    }
    // The line's own pictures are there already (asked for by the lines
    // before): asked again, they are kept until they are shown.
    oboro::LoadLinesAhead(std::span(&current, 1), {sprites, templates, nullptr});
    std::span<const Conversation> ahead = player.UpcomingLines(LinesAhead);
    LoadLinesAhead(ahead);
    auto lookAt = [&](const Conversation& next) {
        for (const ConversationMethod& method : next.Methods) {
            // A jump or a choice names the lines it may go to by their IDs:
            // every whole-number argument that is a line of the chapter is
            // looked ahead too (a count that happens to be one costs a
            // prefetch, nothing more).
            for (const std::string& argument : method.Args) {
                int id = 0;
                auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), id);
                if (error == std::errc() && end == argument.data() + argument.size()) {
                    LoadLinesAhead(player.LinesFrom(id, LinesAhead));
                }
            }
        }
    };
    // The line's own jumps and choices too: while a choice waits, the lines
    // it may go to stay decoded ahead.
    lookAt(current);
    for (const Conversation& next : ahead) {
        lookAt(next);
    }
    // The chapters gone to are seen further ahead: their first line puts up
    // a whole new background at once, and in skip mode two lines pass
    // sooner than the worker decodes it.
    auto lookAtChapters = [&](const Conversation& next) {
        for (const ConversationMethod& method : next.Methods) {
            if ((method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd") && !method.Args.empty()) {
                LoadChapterAhead(method.Args[0]);
            } else if (method.Name == "ChapterGotoByFlag" && method.Args.size() >= 3) {
                LoadChapterAhead(method.Args[1]);
                LoadChapterAhead(method.Args[2]);
            }
        }
    };
    lookAtChapters(current);
    for (const Conversation& next : player.UpcomingLines(ChapterLinesAhead)) {
        lookAtChapters(next);
    }
    if (stageAhead) {
        TellStageAhead(player);
    }
}

void NovelDisplayPresenter::TellStageAhead(const ChapterPlayer& player)
{
    StageSnapshot ahead;
    auto firstBackgroundOf = [&](const std::string& chapterPath) {
        auto found = std::find_if(_chaptersAhead.begin(), _chaptersAhead.end(),
                                  [&](const ChapterStart& start) { return start.Path == chapterPath; });
        if (found != _chaptersAhead.end()) {
            for (const Conversation& first : found->Lines) {
                if (!first.BackgroundPath.empty()) {
                    ahead.Background = first.BackgroundPath;
                    return;
                }
            }
        }
    };
    for (const Conversation& next : player.UpcomingLines(ChapterLinesAhead)) {
        if (ahead.Portrait.empty() && !next.ImagePath.empty() && next.ImagePath != Disable) {
            ahead.Portrait = next.ImagePath;
        }
        if (ahead.Background.empty() && !next.BackgroundPath.empty()) {
            ahead.Background = next.BackgroundPath;
        }
        for (const ConversationMethod& method : next.Methods) {
            if (ahead.Background.empty() && (method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd") &&
                !method.Args.empty()) {
                firstBackgroundOf(method.Args[0]);
            }
        }
        if (!ahead.Background.empty() && !ahead.Portrait.empty()) {
            break;
        }
    }
    if (!ahead.Background.empty() || !ahead.Portrait.empty()) {
        stageAhead(ahead);
    }
}

void NovelDisplayPresenter::LoadChapterAhead(const std::string& chapterPath)
{
    if (resources == nullptr) {
        return;
    }
    auto found = std::find_if(_chaptersAhead.begin(), _chaptersAhead.end(),
                              [&](const ChapterStart& start) { return start.Path == chapterPath; });
    if (found == _chaptersAhead.end()) {
        // Read once; asked for again at every line that still looks ahead to it.
        _chaptersAhead.push_back({chapterPath, ReadChapterStart(*resources, chapterPath, 0, LinesAhead + 1)});
        found = std::prev(_chaptersAhead.end());
    }
    LoadLinesAhead(found->Lines);
}

void NovelDisplayPresenter::LoadChapterStartAhead(const Chapter& chapter)
{
    const std::vector<Conversation>& lines = chapter.Values();
    auto start = std::find_if(lines.begin(), lines.end(), [&](const Conversation& line) { return line.ID == chapter.StartID; });
    // When no line has the ID StartID, start is the end of the list and the span is empty, so
    // nothing is fetched.
    std::span<const Conversation> from = std::span<const Conversation>(lines).subspan(
        static_cast<std::size_t>(start - lines.begin()));
    LoadLinesAhead(from.first(std::min(from.size(), LinesAhead + 1)));
}

void NovelDisplayPresenter::LoadLinesAhead(std::span<const Conversation> lines) const
{
    oboro::LoadLinesAhead(lines, {sprites, templates, audio});
}

std::vector<Conversation> ReadChapterStart(const engine::ResourceRoot& resources, const std::string& chapterPath,
                                           int startId, std::size_t count)
{
    try {
        Chapter chapter(chapterPath, startId);
        CsvReader(resources).Read(chapterPath, chapter);
        const std::vector<Conversation>& lines = chapter.Values();
        auto start = std::find_if(lines.begin(), lines.end(), [&](const Conversation& line) { return line.ID == startId; });
        auto end = start + static_cast<std::ptrdiff_t>(std::min(count, static_cast<std::size_t>(lines.end() - start)));
        return {start, end};
    } catch (const std::exception&) {
        // The chapter's own start reports what is wrong with it.
        return {};
    }
}

void LoadChapterStartAhead(const engine::ResourceRoot& resources, const std::string& chapterPath, int startId,
                           std::size_t count, const LoadAheadServices& services)
{
    LoadLinesAhead(ReadChapterStart(resources, chapterPath, startId, count), services);
}

// A null service skips its kind of resource. Of the backgrounds only the first one named in the
// span is fetched, while portraits, item templates and sound effects are fetched for each line
// that names one.
void LoadLinesAhead(std::span<const Conversation> lines, const LoadAheadServices& services)
{
    bool background = false;
    for (const Conversation& next : lines) {
        if (services.Sprites != nullptr && !next.ImagePath.empty() && next.ImagePath != Disable) {
            services.Sprites->Prefetch(next.ImagePath);
        }
        if (services.Templates != nullptr && !next.BackgroundPath.empty() && !background) {
            services.Templates->Prefetch(next.BackgroundPath);
            background = true;
        }
        if (const ConversationMethod* item = next.FindMethod("ItemDisplay");
            item != nullptr && services.Templates != nullptr && !item->Args.empty()) {
            services.Templates->Prefetch(item->Args[0]);
        }
        if (services.Audio != nullptr && !next.SEPath.empty()) {
            try {
                services.Audio->Preload(engine::AudioGroup::Effects, next.SEPath);
            } catch (const std::exception&) {
                // The line that plays it reports it as a script error.
            }
        }
    }
}

void NovelDisplayPresenter::ApplyPortrait(const Conversation& line)
{
    const std::string& path = line.ImagePath;
    if (path.empty()) {
        return;
    }
    if (path == Disable) {
        characterView->DisableCharacter();
        _portraitPath.clear();
        return;
    }
    _portraitPath = path;
    if (const ConversationMethod* fade = line.FindMethod("CharacterFade")) {
        float fadeout = static_cast<float>(NumberAt(fade->Name, fade->Args, 0));
        float fadein = static_cast<float>(NumberAt(fade->Name, fade->Args, 1));
        characterView->SetCharacter(path, fadein, fadeout);
        return;
    }
    characterView->SetCharacter(path);
}

void NovelDisplayPresenter::ApplyMusic(const Conversation& line)
{
    const std::string& key = line.BGMPath;
    if (key.empty() || audio == nullptr) {
        return;
    }
    if (key == Disable) {
        audio->StopMusic();
        _musicKey.clear();
        return;
    }
    _musicKey = key;
    if (const ConversationMethod* fade = line.FindMethod("FadeBGM")) {
        double fadeout = NumberAt(fade->Name, fade->Args, 0);
        double fadein = NumberAt(fade->Name, fade->Args, 1);
        audio->Preload(engine::AudioGroup::Music, key);  // an unknown key is this line's error, not the fade's
        ChangeMusic(key, fadeout, fadein).Forget();
        return;
    }
    PlayMusicNow(key);
}

void NovelDisplayPresenter::PlayMusicNow(const std::string& key)
{
    // The music the line names is playing but faded (a FadeOutBGM before):
    // the line brings it back rather than leaving it silent.
    if (std::optional<engine::SoundState> music = audio->Music(); music && music->Key == key && music->Fade < 1.0) {
        audio->FadeMusic(music->Fade, 1.0, 0.5);
        return;
    }
    engine::MusicOptions options;
    options.VolumeRate = MusicVolumeRate;
    audio->PlayMusic(key, options);
}

// The key is a copy, because the task can outlive the line. The wait is as long as the fade-out,
// so the new music starts once the old has faded, and the fade-in comes after PlayMusic so that it
// applies to the new music.
engine::Task<> NovelDisplayPresenter::ChangeMusic(std::string key, double fadeoutSeconds, double fadeinSeconds)
{
    audio->FadeOutMusic(fadeoutSeconds);
    co_await engine::Delay(fadeoutSeconds);
    engine::MusicOptions options;
    options.VolumeRate = MusicVolumeRate;
    audio->PlayMusic(key, options);
    audio->FadeInMusic(fadeinSeconds);
}

void NovelDisplayPresenter::ApplySoundEffect(const Conversation& line)
{
    const std::string& key = line.SEPath;
    if (key.empty() || audio == nullptr) {
        return;
    }
    engine::EffectOptions options;
    options.VolumeRate = EffectVolumeRate;
    if (const ConversationMethod* delay = line.FindMethod("SEDelay")) {
        // A bad delay throws before PlayEffect, so the effect is left out rather than played at
        // once.
        options.DelaySeconds = NumberAt(delay->Name, delay->Args, 0);
    }
    audio->PlayEffect(key, std::move(options));
}

void NovelDisplayPresenter::ApplyBackground(const Conversation& line)
{
    const std::string& path = line.BackgroundPath;
    if (path.empty()) {
        return;
    }
    if (templates == nullptr) {
        throw ScriptError("no backgrounds can be loaded here");
    }
    const engine::ObjectTemplate& background = templates->Load(path);
    _backgroundPath = path;
    float fadeout = 0;
    float fadein = 0;
    if (const ConversationMethod* fade = line.FindMethod("BackgroundFade")) {
        fadeout = static_cast<float>(NumberAt(fade->Name, fade->Args, 0));
        fadein = static_cast<float>(NumberAt(fade->Name, fade->Args, 1));
    }
    novelDisplayView->SetBackground(background, fadeout, fadein).Forget();
}

engine::Task<> NovelDisplayPresenter::RunMethods(const Conversation& line, const std::string& chapterPath)
{
    for (const ConversationMethod& method : line.Methods) {
        if (ScriptVocabulary::IsPresenterMethod(method.Name) || ScriptVocabulary::IsPlayerMethod(method.Name)) {
            continue;
        }
        if (!ScriptVocabulary::IsKnown(method.Name)) {
            LogScriptError(chapterPath, line.ID, method.Name, "no one answers this method");
        }
        engine::Log::Info("Invoke : " + method.Name);
        if (methodsInvoker == nullptr) {
            continue;
        }
        try {
            co_await methodsInvoker->Execute(method.Name, method.Args, {chapterPath, line.ID});
        } catch (const engine::OperationCanceled&) {
            // Left to HandleLine, which tells the end of the run from an effect that was cut
            // short.
            throw;
        } catch (const std::exception& error) {
            LogScriptError(chapterPath, line.ID, method.Name, error.what());
        }
    }
}

engine::Task<> NovelDisplayPresenter::OpenBacklog()
{
    if (_backlogOpen || backlogDialog == nullptr) {
        co_return;
    }
    // Lives in the coroutine's frame, so it spans the whole await and is also destroyed when Open
    // throws or is cancelled.
    OpenFlag open(_backlogOpen);
    engine::Log::Info("Load Backlog Scene");
    co_await backlogDialog->Open();
}

engine::Task<> NovelDisplayPresenter::RunInterstitial(ChapterPlayer* player)
{
    bool interrupted = false;
    try {
        if (interstitialView != nullptr) {
            co_await interstitialView->Play({});
        }
    } catch (const engine::OperationCanceled&) {
        if (!GetLifetime().IsAlive()) {
            throw;
        }
        interrupted = true;
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("NovelDisplayPresenter : the interstitial failed: ") + error.what());
    }
    if (interrupted) {
        co_await engine::Yield();  // as in HandleLine: a screen being torn down ends here
    }
    // The player waits for this answer whatever happened to the curtain.
    player->CloseInterstitial();
}

// Credits, pause and review follow one another. An ordinary failure in one skips the rest but
// still ends in FinishEndRoll, as does a missing endingViews. A cancelled run does not get that
// far: the rethrow, or the Yield under runToken, stops the task first.
engine::Task<> NovelDisplayPresenter::RunEndRoll(ChapterPlayer* player, engine::CancellationToken runToken)
{
    bool interrupted = false;
    try {
        if (endingViews != nullptr) {
            co_await endingViews->Credits(runToken);
            co_await engine::Delay(timings.EndRollPauseSeconds, runToken);
            co_await endingViews->Review(runToken);
        }
    } catch (const engine::OperationCanceled&) {
        // A run that was left no longer waits for its end roll.
        if (runToken.IsCancellationRequested() || !GetLifetime().IsAlive()) {
            throw;
        }
        interrupted = true;
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("NovelDisplayPresenter : the end roll failed: ") + error.what());
    }
    if (interrupted) {
        co_await engine::Yield(runToken);  // as in HandleLine: a screen being torn down ends here
    }
    player->FinishEndRoll();
}

StageSnapshot NovelDisplayPresenter::Stage() const
{
    StageSnapshot stage;
    stage.Background = _backgroundPath;
    stage.Portrait = _portraitPath;
    if (!_portraitPath.empty()) {
        stage.PortraitAlpha = characterView->PortraitAlpha();
    }
    stage.PortraitY = characterView->PortraitY();
    if (audio != nullptr) {
        if (std::optional<engine::SoundState> music = audio->Music()) {
            stage.Music = music->Key;
            stage.MusicFade = music->Fade;
        }
    } else {
        stage.Music = _musicKey;
    }
    return stage;
}

void NovelDisplayPresenter::RestoreStage(const StageSnapshot& stage)
{
    const std::string& chapterPath = _argument.ChapterPlayer != nullptr ? _argument.ChapterPlayer->ChapterPath() : "";
    Guarded(chapterPath, -1, "ImagePath", [&] {
        _portraitPath.clear();
        if (stage.Portrait.empty()) {
            characterView->DisableCharacter();
        } else {
            characterView->SetCharacter(stage.Portrait);
            _portraitPath = stage.Portrait;
        }
        characterView->SetPortraitPlace(stage.Portrait.empty() ? 1 : stage.PortraitAlpha, stage.PortraitY);
    });
    Guarded(chapterPath, -1, "BackgroundImagePath", [&] {
        if (!stage.Background.empty() && stage.Background != _backgroundPath && templates != nullptr) {
            novelDisplayView->SetBackground(templates->Load(stage.Background), 0, 0).Forget();
        }
        _backgroundPath = stage.Background;
    });
    Guarded(chapterPath, -1, "BGMPath", [&] {
        _musicKey = stage.Music;
        if (audio == nullptr) {
            return;
        }
        if (stage.Music.empty()) {
            audio->StopMusic();
            return;
        }
        std::optional<engine::SoundState> music = audio->Music();
        if (!music || music->Key != stage.Music) {
            engine::MusicOptions options;
            options.VolumeRate = MusicVolumeRate;
            audio->PlayMusic(stage.Music, options);
        }
        audio->FadeMusic(stage.MusicFade, stage.MusicFade, 0);
    });
}

// Makes skip follow a held key by way of the toggle SetSkip. _skipHeldByKey filters out repeated
// reports of the same state, and the mode is tested before each toggle: when a choice has switched
// skip off while the key was down, the release must not switch it on again. When skip was already
// on at the press, the press changes nothing and the release switches it off.
void NovelDisplayPresenter::FollowSkipHold(bool held)
{
    if (_argument.TextDisplayInfo == nullptr) {
        return;
    }
    TextDisplayInfo& modes = *_argument.TextDisplayInfo;
    if (held && !_skipHeldByKey) {
        _skipHeldByKey = true;
        if (!modes.IsSkip.Value()) {
            modes.SetSkip();
        }
    } else if (!held && _skipHeldByKey) {
        _skipHeldByKey = false;
        if (modes.IsSkip.Value()) {
            modes.SetSkip();
        }
    }
}

void NovelDisplayPresenter::OnDestroy()
{
    // Goes first, so that a later cancellation of the run can no longer call into this object.
    _runEnded.reset();
    _disposable.Dispose();
    CancelLineHandlers();
}

}  // namespace oboro

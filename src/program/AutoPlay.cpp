#include "program/AutoPlay.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

#include "ads/AdDeleteDialogSceneManager.h"
#include "backlog_dialog/BacklogSceneManager.h"
#include "engine/advertising/AdViews.h"
#include "engine/app/Application.h"
#include "engine/ui/Picking.h"
#include "engine/ui/ScrollView.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/NovelSceneManager.h"
#include "novel/view/EndingViews.h"
#include "novel/view/NovelDisplayView.h"
#include "novel/view/SelectView.h"
#if !defined(__EMSCRIPTEN__)  // the writers' tool's story parts stay on the desktop
#include "script_tool/Story.h"
#include "script_tool/StoryExplorer.h"
#endif
#include "title/TitleSceneManager.h"
#include "utils/ChapterMoveButton.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/QuestionBox.h"
#include "utils/ItemListPanel.h"
#include "utils/MenuButtons.h"
#include "utils/MenuSceneManager.h"
#include "utils/SettingsPanel.h"

namespace oboro {

enum class AutoPlay::Role {
    Advance,
    Skip,
    Auto,
    Backlog,
    NovelMenu,
    Choice,
    TitleCard,
    AdClose,
    AdSkip,
    EndingAnswer,
    Start,
    TitleChapterSelect,
    TitleMenu,
    TitleAdDelete,
    TitleSetting,
    TitleExtras,
    QuestionYes,
    QuestionNo,
    SettingControl,
    Close,
    MenuChapterSelect,
    MenuPanel,
    MenuLink,
    MenuMute,
    MenuTitle,
    ChapterPick,
    AdDeleteWatch,
    // The role given by the last sweep of CollectTargets to clickable images that nothing more
    // specific claimed. Its weight is 0 in whole-story mode.
    Other,
};

// One thing that can be tapped right now. Targets are collected anew for each decision and hold
// plain pointers into the scenes, so they must not be kept from one decision to the next.
struct AutoPlay::Target {
    engine::Image* Image = nullptr;
    // In canvas coordinates, already checked by FindPoint to hit this image and not something
    // lying over it.
    engine::Vector2 Point;
    Role TargetRole = Role::Other;
    // Choices: "chapter: caption"; chapter picks: the chapter path.
    std::string Key;
    // The view the choice button belongs to, null for other roles. Tap asks it before and after
    // the press whether the choice ended.
    ChoiceViewBase* Choice = nullptr;
};

namespace {

// These three must match the start of the game's and the engine's log lines exactly. OnLog learns
// of progress only through them, so a changed wording there would make a healthy run look stuck.
constexpr std::string_view LinePrefix = "Chapter ID : ";
constexpr std::string_view LoadedPrefix = "Scene loaded: ";
constexpr std::string_view UnloadedPrefix = "Scene unloaded: ";
constexpr std::string_view FirstChapter = "NovelData/Chapter0";

// A value of /proc/self/status in kilobytes ("VmRSS", "VmHWM"), or 0.
long StatusKilobytes(std::string_view field)
{
    // Where the file does not exist the stream fails at once, the loop is not entered and the
    // result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon right after the name rules out longer names that merely begin with the field.
        // The size test comes first so that the index stays inside the line.
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() && line[field.size()] == ':') {
            // strtol skips the blanks after the colon and stops at the unit: "VmRSS:    20480 kB"
            // gives 20480.
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

// Starts the kernel's peak resident count anew; false where that is not allowed.
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The text may sit in the stream's buffer until now, so a refused write shows in the stream's
    // state only after the flush. Without it the test below could report success too early.
    clear.flush();
    return static_cast<bool>(clear);
}

// Takes the first label found under the object, or gives an empty string when there is none.
std::string LabelText(const engine::GameObject& object)
{
    auto* label = object.GetComponentInChildren<engine::RichTextLabel>(true);
    return label != nullptr ? label->Text() : std::string();
}

bool Usable(const engine::Button* button)
{
    return button != nullptr && button->IsActiveAndEnabled() && button->Interactable();
}

// Clears the vector once, then fills it from every root of the loaded scenes and of the persistent
// scene, which is added by hand so that objects living outside the ordinary scenes are found too.
template <class T>
void CollectInScenes(engine::World& world, std::vector<T*>& found)
{
    found.clear();
    std::vector<engine::Scene*> scenes = world.LoadedScenes();
    scenes.push_back(&world.PersistentScene());
    for (engine::Scene* scene : scenes) {
        for (const auto& root : scene->RootObjects()) {
            root->GetComponentsInChildren(found);
        }
    }
}

}  // namespace

// The seed is read from _settings because the parameter has been moved from by then; this needs
// _settings to be declared before _random. The log sink goes in here, ahead of Attach, so errors
// logged during start-up count as well. The engine's own standard error output is turned off, and
// OnLog prints the error lines itself.
AutoPlay::AutoPlay(AutoPlaySettings settings)
    : _settings(std::move(settings))
    , _random(_settings.Seed)
{
    _logSink = engine::Log::AddSink([this](engine::LogLevel level, std::string_view text) { OnLog(level, text); });
    engine::Log::SetStandardErrorEnabled(false);
}

// Must run before the first frame to be played. _app is set first because BeginLoop reads the
// frame count from it, and the first loop must exist before game lines are counted, since OnLog
// adds to the last entry of _loops.
void AutoPlay::Attach(engine::Application& app, bool windowed)
{
    _app = &app;
    _windowed = windowed;
    _peakResettable = ResetPeakResident();
    BeginLoop();
    // After the input system has polled the frame's events: the monkey's
    // presses land in the same stage as a player's.
    _stageCallback = _app->Loop().AddStageCallback(engine::FrameStage::Input, [this] { OnFrame(); }, 100);
    // The monkey's hand is outside input the real-time loop cannot see
    // coming: while it plays, every frame is due.
    _dueProbe = _app->Loop().AddDueProbe(
        [this] { return _done ? std::numeric_limits<double>::infinity() : 0.0; });
}

// The stage callback, the due probe and the log sink all capture this, so they have to be taken
// out before the object goes. The application is still used here and must therefore outlive this
// object.
AutoPlay::~AutoPlay()
{
    if (_app != nullptr) {
        _app->Loop().RemoveStageCallback(_stageCallback);
        _app->Loop().RemoveDueProbe(_dueProbe);
    }
    engine::Log::RemoveSink(_logSink);
    engine::Log::SetStandardErrorEnabled(true);
}

// Both ends are included: Draw(1, 6) can give 1 and 6. A lowest above highest is not allowed by
// the distribution, so callers drawing an index must have a list that is not empty.
int AutoPlay::Draw(int lowest, int highest) { return std::uniform_int_distribution<int>(lowest, highest)(_random); }

// Only the first reason is kept and printed, as later ones tend to follow from it. Stopping and
// quitting happen on every call, and before Attach there is no application to quit.
void AutoPlay::Fail(std::string why)
{
    if (_failure.empty()) {
        _failure = std::move(why);
        std::fprintf(stderr, "autoplay: %s\n", _failure.c_str());
    }
    _done = true;
    if (_app != nullptr) {
        _app->Quit();
    }
}

// Receives each log line. Errors and warnings are recorded even before Attach; the rest is read
// for progress, which needs the application's clock and world. An error does not stop the play, it
// only turns the final result into a failure.
void AutoPlay::OnLog(engine::LogLevel level, std::string_view text)
{
    if (level == engine::LogLevel::Error) {
        _errors.emplace_back(text);
        std::fprintf(stderr, "autoplay: error line: %.*s\n", static_cast<int>(text.size()), text.data());
        return;
    }
    if (level == engine::LogLevel::Warning) {
        // Equal texts share one entry, so a warning repeated every frame costs one string and a
        // growing count.
        ++_warnings[std::string(text)];
        return;
    }
    if (_app == nullptr) {
        return;
    }
    // Unscaled time, the same clock OnFrame compares against in its watch for a stuck game.
    double now = _app->Loop().Time().UnscaledTime;
    if (text.starts_with(LinePrefix)) {
        if (auto* novel = _app->GetWorld().FindObjectOfType<NovelSceneManager>()) {
            // Stays 0 when the text after the prefix is not a number, as from_chars then leaves
            // the value alone.
            int id = 0;
            std::string_view number = text.substr(LinePrefix.size());
            std::from_chars(number.data(), number.data() + number.size(), id);
            // The chapter goes into the key because the reachable lines are also held as chapter
            // path and line ID. The set keeps one entry for a line however often it is shown,
            // while the counters below count each showing.
            _played.emplace(novel->CurrentChapter(), id);
        }
        ++_lines;
        ++_loops.back().Lines;
        _lastProgress = now;
        // Without a line limit the run goes on. With a limit of 500 it stops on the 500th line, in
        // the middle of a loop, which PrintReport then shows as unfinished.
        if (_settings.Lines && _lines >= *_settings.Lines) {
            _done = true;
            _app->Quit();
        }
    } else if (text.starts_with(LoadedPrefix)) {
        std::string scene(text.substr(LoadedPrefix.size()));
        _lastProgress = now;
        if (scene == TitleSceneManager::Name()) {
            // Back at the title: the loop is over.
            if (_titleSeen || _loops.back().Lines > 0) {
                // The end roll wins over the menu: a loop that saw it counts as played through
                // even if the menu's title button was pressed as well.
                EndLoop(_endRollSeen ? "end roll" : _menuTitlePressed ? "menu" : "story");
                if (_done) {
                    return;
                }
                // Comes before the title is marked as seen and counted below, because it clears
                // _titleSeen. The title load that ends one loop is thereby the first scene of the
                // next one. The very first title load ends nothing, as no title was seen and no
                // line shown before it.
                BeginLoop();
            }
            _titleSeen = true;
        }
        ++_scenesLoaded[scene];
        _loops.back().Scenes.insert(scene);
    } else if (text.starts_with(UnloadedPrefix)) {
        _lastProgress = now;
    }
}

// Adds the new entry that the counters write to through _loops.back() and clears the marks that
// name an ending. Numbers start at 1.
void AutoPlay::BeginLoop()
{
    AutoPlayLoop loop;
    loop.Number = static_cast<int>(_loops.size()) + 1;
    _loops.push_back(std::move(loop));
    _loopStartFrame = _app->Loop().Time().FrameCount;
    _endRollSeen = false;
    _menuTitlePressed = false;
    _titleSeen = false;
    if (_peakResettable) {
        // The answer is stored again: if a later reset is refused, the kernel's peak would span
        // earlier loops, and SampleMemory must stop using it.
        _peakResettable = ResetPeakResident();
    }
    // The current size is the lowest the loop's peak can be, and it replaces the peak of the loop
    // before.
    _sampledPeak = StatusKilobytes("VmRSS");
}

// Called while the title's load line is being logged, so the size and object count recorded here
// are those at that moment. Comparing them from loop to loop shows whether memory or objects pile
// up.
void AutoPlay::EndLoop(std::string ending)
{
    AutoPlayLoop& loop = _loops.back();
    loop.Ending = std::move(ending);
    loop.PeakResidentKilobytes = SampleMemory();
    loop.ResidentKilobytesAtTitle = StatusKilobytes("VmRSS");
    loop.ObjectsAtTitle = _app->GetWorld().ObjectCount();
    loop.Frames = _app->Loop().Time().FrameCount - _loopStartFrame;
    std::fprintf(stdout,
                 "loop %d: lines %lld, choices %d, scenes %zu, chapters %zu, ending %s, peak-rss-kb %ld, "
                 "rss-at-title-kb %ld, objects-at-title %zu, frames %llu\n",
                 loop.Number, loop.Lines, loop.Choices, loop.Scenes.size(), loop.Chapters.size(), loop.Ending.c_str(),
                 loop.PeakResidentKilobytes, loop.ResidentKilobytesAtTitle, loop.ObjectsAtTitle,
                 static_cast<unsigned long long>(loop.Frames));
    std::fflush(stdout);
    // The loop just ended is already in _loops and the next one is not yet begun, so with a limit
    // of 3 the third return to the title stops the run. OnLog sees _done and does not begin a
    // fourth.
    if (_settings.Loops && static_cast<int>(_loops.size()) >= *_settings.Loops) {
        _done = true;
        _app->Quit();
    }
}

// Raises the loop's peak and returns it. Samples of the current size can miss a short spike
// between them; the kernel's own peak does not, but it is used only while it can be reset, as it
// would otherwise include earlier loops.
long AutoPlay::SampleMemory()
{
    _sampledPeak = std::max(_sampledPeak, StatusKilobytes("VmRSS"));
    if (_peakResettable) {
        _sampledPeak = std::max(_sampledPeak, StatusKilobytes("VmHWM"));
    }
    return _sampledPeak;
}

// One step per frame, in fixed order: memory sample, stuck check, running gesture, then a new
// decision when it is due. A gesture takes the whole frame, so nothing else is pressed in the
// middle of a drag or a held key.
void AutoPlay::OnFrame()
{
    if (_done) {
        return;
    }
    const engine::FrameTime& time = _app->Loop().Time();
    if (time.FrameCount % 15 == 0) {
        SampleMemory();
    }
    // _lastProgress moves on a shown line and on a scene loaded or unloaded. Presses alone do not
    // count, so a monkey tapping a dead screen still ends here, with the loaded scenes named in
    // the failure.
    if (time.UnscaledTime - _lastProgress > StuckSeconds) {
        std::string scenes;
        for (engine::Scene* scene : _app->GetWorld().LoadedScenes()) {
            scenes += " " + scene->Name();
        }
        Fail("no line shown and no scene loaded for " + std::to_string(static_cast<int>(StuckSeconds)) +
             " s of game time; scenes:" + scenes);
        return;
    }

    engine::InputSystem& input = _app->Input();
    switch (_gesture) {
    case Gesture::Drag: {
        ++_gestureStep;
        // The step is raised first, so the moves end exactly at the goal: with 4 frames t is 0.25,
        // 0.5, 0.75 and 1. The button goes up in the same frame as the last move. StartDrag draws
        // at least 2 frames, so the division is never by zero.
        float t = static_cast<float>(_gestureStep) / static_cast<float>(_gestureFrames);
        input.PointerMove(_dragFrom + (_dragTo - _dragFrom) * t);
        if (_gestureStep >= _gestureFrames) {
            input.PointerUp(_dragTo);
            _gesture = Gesture::None;
        }
        return;
    }
    case Gesture::CtrlHold:
        if (++_gestureStep >= _gestureFrames) {
            input.KeyUp(SDLK_LCTRL);
            _gesture = Gesture::None;
        }
        return;
    case Gesture::None:
        break;
    }
    if (time.FrameCount < _nextDecision) {
        return;
    }
    // Set before Decide, because a Wait drawn there adds its own frames on top. At frame 100 a
    // draw of 4 gives 104, and a wait of 20 makes it 124.
    _nextDecision = time.FrameCount + static_cast<std::uint64_t>(Draw(1, 6));
    Decide();
    // Now and then two things in one frame, as a hurried finger does (a
    // second tap right after the first, a key with a tap).
    if (_gesture == Gesture::None && !_done && Draw(0, 9) == 0) {
        Decide();
    }
}

// Adds the image only if a tap would reach it now: it must be active, its button, if it has one,
// usable, and some point of it uncovered. An image already listed keeps its first role, so callers
// add the specific roles before the general ones.
void AutoPlay::AddTarget(std::vector<Target>& targets, engine::Image* image, Role role, std::string key)
{
    if (image == nullptr || !image->IsActiveAndEnabled()) {
        return;
    }
    for (const Target& known : targets) {
        if (known.Image == image) {
            return;
        }
    }
    if (auto* button = image->Object().GetComponent<engine::Button>(); button != nullptr && !Usable(button)) {
        return;
    }
    Target target;
    if (!FindPoint(*image, target.Point)) {
        return;
    }
    target.Image = image;
    target.TargetRole = role;
    target.Key = std::move(key);
    targets.push_back(std::move(target));
}

// Tries up to four random points in the middle 70 percent of each side and takes the first where
// the click would land on this very image. An image wholly covered by a dialog thus drops out,
// while one partly covered may still be found.
bool AutoPlay::FindPoint(engine::Image& image, engine::Vector2& point)
{
    auto* transform = image.Object().GetComponent<engine::RectTransform>();
    if (transform == nullptr) {
        return false;
    }
    engine::UiFrame frame = transform->Frame();
    std::uniform_real_distribution<float> spread(0.15f, 0.85f);
    for (int attempt = 0; attempt < 4; ++attempt) {
        engine::Vector2 local{frame.Size.X * spread(_random), frame.Size.Y * spread(_random)};
        // The drawn point is relative to the image's own frame; the frame's transform carries its
        // place, so moved or scaled elements are hit correctly.
        engine::Vector2 candidate = frame.LocalToCanvas.Apply(local);
        if (engine::PickClickTarget(candidate) == &image) {
            point = candidate;
            return true;
        }
    }
    return false;
}

void AutoPlay::CollectTargets(std::vector<Target>& targets)
{
    engine::World& world = _app->GetWorld();
    auto imageOf = [](const engine::Component* component) -> engine::Image* {
        return component != nullptr ? component->Object().GetComponent<engine::Image>() : nullptr;
    };

    std::vector<engine::FullScreenAdView*> ads;
    CollectInScenes(world, ads);
    for (engine::FullScreenAdView* ad : ads) {
        if (ad->IsCloseOffered()) {
            bool rewarded = ad->Kind() == engine::FullScreenAdKind::Rewarded;
            bool skip = rewarded && !ad->IsRewardEarned();
            AddTarget(targets, imageOf(&ad->CloseButton()), skip ? Role::AdSkip : Role::AdClose,
                      skip ? "rewarded, skipped" : rewarded ? "rewarded, watched" : "interstitial");
        }
    }
    if (auto* card = world.FindObjectOfType<ChapterDialogSceneManager>()) {
        AddTarget(targets, imageOf(card->background), Role::TitleCard);
    }
    std::vector<ChoiceViewBase*> choiceViews;
    CollectInScenes(world, choiceViews);
    std::string chapter;
    if (auto* novel = world.FindObjectOfType<NovelSceneManager>()) {
        chapter = novel->CurrentChapter();
        if (!chapter.empty()) {
            _chapters.insert(chapter);
            _loops.back().Chapters.insert(chapter);
        }
        AddTarget(targets, imageOf(novel->menuButton), Role::NovelMenu);
    }
    for (ChoiceViewBase* view : choiceViews) {
        if (!view->IsSelecting() || view->canvasSelect == nullptr) {
            continue;
        }
        std::vector<engine::Button*> buttons;
        view->canvasSelect->GetComponentsInChildren(buttons);
        for (engine::Button* button : buttons) {
            std::size_t before = targets.size();
            std::string key = chapter + ": " + LabelText(button->Object());
            AddTarget(targets, imageOf(button), Role::Choice, key);
            if (targets.size() > before) {
                targets.back().Choice = view;
                _offered[key] += 0;
            }
        }
    }
    if (auto* view = world.FindObjectOfType<NovelDisplayView>()) {
        AddTarget(targets, view->touchArea, Role::Advance);
        AddTarget(targets, imageOf(view->skipButton), Role::Skip);
        AddTarget(targets, imageOf(view->autoButton), Role::Auto);
        AddTarget(targets, imageOf(view->backlogButton), Role::Backlog);
    }
    if (auto* review = world.FindObjectOfType<EndingReviewView>()) {
        if (review->canvasEndingReview != nullptr && review->canvasEndingReview->ActiveInHierarchy()) {
            _endRollSeen = true;
        }
        for (engine::Button* answer : {review->introYes, review->introNo, review->reviewYes, review->reviewNo,
                                       review->shareYes, review->shareNo, review->mailYes, review->mailNo}) {
            AddTarget(targets, imageOf(answer), Role::EndingAnswer);
        }
    }
    if (auto* credits = world.FindObjectOfType<EndingCreditView>()) {
        if (credits->canvasCredit != nullptr && credits->canvasCredit->ActiveInHierarchy()) {
            _endRollSeen = true;
        }
    }
    if (auto* title = world.FindObjectOfType<TitleSceneManager>()) {
        if (title->start != nullptr) {
            AddTarget(targets, imageOf(title->start), Role::Start);
        }
        AddTarget(targets, imageOf(title->chapterSelectButton), Role::TitleChapterSelect);
        AddTarget(targets, imageOf(title->menuButton), Role::TitleMenu);
        AddTarget(targets, imageOf(title->adDeleteButton), Role::TitleAdDelete);
        AddTarget(targets, imageOf(title->settingButton), Role::TitleSetting);
        AddTarget(targets, imageOf(title->extrasButton), Role::TitleExtras);
        if (title->newGameButton != nullptr && title->newGameButton->Object().ActiveInHierarchy()) {
            AddTarget(targets, imageOf(title->newGameButton), Role::Start);
        }
        for (engine::Image* back : title->settingBack) {
            AddTarget(targets, back, Role::Close);
        }
    }
    // The question before a story on its way is replaced (title, chapter select).
    std::vector<QuestionBox*> questions;
    CollectInScenes(world, questions);
    for (QuestionBox* question : questions) {
        if (question->IsAsking()) {
            AddTarget(targets, imageOf(question->yesButton), Role::QuestionYes);
            AddTarget(targets, imageOf(question->noButton), Role::QuestionNo);
        }
    }
    // A window of one's own does not go full screen under the monkey.
    std::vector<const engine::Image*> untouchable;
    if (auto* settings = world.FindObjectOfType<SettingsPanel>()) {
        for (int row = 0; row < SettingsPanel::RowCount; ++row) {
            auto which = static_cast<SettingsPanel::Row>(row);
            if (_windowed && which == SettingsPanel::Row::FullScreen) {
                untouchable.push_back(imageOf(settings->Down(which)));
                untouchable.push_back(imageOf(settings->Up(which)));
                continue;
            }
            AddTarget(targets, imageOf(settings->Down(which)), Role::SettingControl);
            AddTarget(targets, imageOf(settings->Up(which)), Role::SettingControl);
        }
    }
    if (auto* menu = world.FindObjectOfType<MenuSceneManager>()) {
        AddTarget(targets, imageOf(menu->chapterSelectButton), Role::MenuChapterSelect);
        for (engine::Image* back : menu->menuBackImages) {
            AddTarget(targets, back, Role::Close);
        }
        std::vector<engine::Component*> components;
        for (const auto& root : menu->Object().GetScene().RootObjects()) {
            root->GetComponentsInChildren(components);
        }
        for (engine::Component* component : components) {
            Role role = Role::Other;
            if (dynamic_cast<MenuTitleButton*>(component) != nullptr) {
                role = Role::MenuTitle;
            } else if (dynamic_cast<MuteButton*>(component) != nullptr) {
                role = Role::MenuMute;
            } else if (dynamic_cast<ClickButton*>(component) != nullptr) {
                role = Role::MenuLink;
            } else if (dynamic_cast<PanelButton*>(component) != nullptr) {
                role = Role::MenuPanel;
            } else {
                continue;
            }
            AddTarget(targets, imageOf(component), role);
        }
    }
    if (auto* dialog = world.FindObjectOfType<ChapterSelectSceneManager>()) {
        // From the title (directly or through its menu) a pick starts the game there.
        bool fromTitle = world.GetSceneByName(TitleSceneManager::Name()) != nullptr &&
                         world.GetSceneByName(NovelSceneManager::Name()) == nullptr;
        for (ChapterMoveButton* move : dialog->moveButtons) {
            if (_settings.WholeStory && !(fromTitle && move->chapterPath == FirstChapter)) {
                continue;
            }
            AddTarget(targets, imageOf(move), Role::ChapterPick, move->chapterPath);
        }
        for (engine::Image* back : dialog->menuBackImages) {
            AddTarget(targets, back, Role::Close);
        }
    }
    if (auto* backlog = world.FindObjectOfType<BacklogSceneManager>()) {
        for (engine::Image* back : backlog->menuBackImages) {
            AddTarget(targets, back, Role::Close);
        }
    }
    if (auto* adDelete = world.FindObjectOfType<AdDeleteDialogSceneManager>()) {
        AddTarget(targets, imageOf(adDelete->deleteButton), Role::AdDeleteWatch);
        for (engine::Image* back : adDelete->menuBackImages) {
            AddTarget(targets, back, Role::Close);
        }
    }

    // Whatever else takes a tap: the panels' own backdrops and close
    // buttons (by name), and, for the monkey, anything at all.
    std::vector<engine::Image*> images;
    CollectInScenes(world, images);
    for (engine::Image* image : images) {
        if (image->ReceivesClicks() != engine::ClickReceiving::Receives ||
            std::find(untouchable.begin(), untouchable.end(), image) != untouchable.end()) {
            continue;
        }
        const std::string& name = image->Object().Name();
        bool closes = name == "Close" || name == "Back" || name.ends_with("Back");
        if (closes) {
            AddTarget(targets, image, Role::Close);
        } else if (!_settings.WholeStory) {
            AddTarget(targets, image, Role::Other);
        }
    }
}

int AutoPlay::Weight(Role role) const
{
    bool story = _settings.WholeStory;
    bool freshTitle = false;
    if (auto* title = _app->GetWorld().FindObjectOfType<TitleSceneManager>()) {
        freshTitle = title->gameStartText != nullptr && title->gameStartText->Text() == TitleSceneManager::NewGameCaption;
    }
    switch (role) {
    case Role::Advance: return 60;
    case Role::Skip: return 3;
    case Role::Auto: return 3;
    case Role::Backlog: return 2;
    case Role::NovelMenu: return 2;
    case Role::Choice: return 100;
    case Role::TitleCard: return 100;
    // A rewarded advertisement is mostly watched to its end (five of them
    // switch advertising off), now and then skipped.
    case Role::AdClose: return 100;
    case Role::AdSkip: return 2;
    case Role::EndingAnswer: return 100;
    // Each loop of the whole story starts from its beginning: a new game on
    // a fresh title, the first chapter picked otherwise.
    case Role::Start: return story ? (freshTitle ? 100 : 0) : 40;
    case Role::TitleChapterSelect: return story ? (freshTitle ? 0 : 100) : 6;
    case Role::TitleMenu: return 3;
    case Role::TitleAdDelete: return 2;
    case Role::TitleSetting: return 2;
    case Role::TitleExtras: return story ? 0 : 6;
    // The whole story goes on to the chapter it picked.
    case Role::QuestionYes: return story ? 1000 : 20;
    case Role::QuestionNo: return story ? 0 : 10;
    case Role::SettingControl: return 4;
    case Role::Close: return 8;
    case Role::MenuChapterSelect: return 4;
    case Role::MenuPanel: return 4;
    case Role::MenuLink: return 1;
    case Role::MenuMute: return 1;
    case Role::MenuTitle: return story ? 0 : 2;
    case Role::ChapterPick: return story ? 200 : 10;
    case Role::AdDeleteWatch: return 2;
    case Role::Other: return story ? 0 : 1;
    }
    return 0;
}

// Draws one action from the reachable targets and the free gestures, each with its weight, and
// carries it out at once or starts it for OnFrame to finish.
void AutoPlay::Decide()
{
    std::vector<Target> targets;
    CollectTargets(targets);

    // The actions that are not a tap on a target, with their weights.
    enum class Action { Tap, Key, Scroll, Wait, CtrlHold, RightClick, Flick, WildTap };
    struct Option {
        Action What;
        int Weight;
        std::size_t TargetIndex = 0;
        int Key = 0;
    };
    std::vector<Option> choices;
    bool novelInFront = false;
    bool choiceShown = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The advance area is listed only when a tap can reach it, so its presence means no
        // dialog, fade or advertisement covers the novel at the point tried.
        novelInFront = novelInFront || targets[i].TargetRole == Role::Advance;
        choiceShown = choiceShown || targets[i].TargetRole == Role::Choice;
        if (int weight = Weight(targets[i].TargetRole); weight > 0) {
            choices.push_back({Action::Tap, weight, i});
        }
    }
    if (novelInFront) {
        choices.push_back({Action::Key, 6, 0, SDLK_RETURN});
        choices.push_back({Action::Key, 4, 0, SDLK_SPACE});
        choices.push_back({Action::Key, 1, 0, SDLK_a});
        choices.push_back({Action::Key, 1, 0, SDLK_h});
        choices.push_back({Action::Key, 1, 0, SDLK_PAGEUP});
        choices.push_back({Action::Key, 1, 0, SDLK_ESCAPE});
        choices.push_back({Action::CtrlHold, 1});
        choices.push_back({Action::RightClick, 1});
        choices.push_back({Action::Flick, 1});
        choices.push_back({Action::Wait, 4});
    } else {
        // A dialog, a fade or an advertisement is in front: the back key sometimes.
        choices.push_back({Action::Key, 2, 0, SDLK_ESCAPE});
        choices.push_back({Action::Wait, 1});
    }
    if (choiceShown && !_settings.WholeStory) {
        // The digit keycodes follow one another, so adding 0 to 4 gives the keys 1 to 5.
        // Whole-story mode goes without them, since a key would pass by the steering towards the
        // buttons taken least.
        choices.push_back({Action::Key, 4, 0, SDLK_1 + Draw(0, 4)});
    }
    // Added in both modes and in every situation, so the total below is above zero even when there
    // is no target at all.
    choices.push_back({Action::Scroll, 6});
    if (!_settings.WholeStory) {
        choices.push_back({Action::WildTap, 2});
        static constexpr int Keys[] = {SDLK_F5, SDLK_s, SDLK_RETURN, SDLK_DOWN, SDLK_UP, SDLK_PAGEDOWN, SDLK_AC_BACK};
        choices.push_back({Action::Key, 1, 0, Keys[Draw(0, static_cast<int>(std::size(Keys)) - 1)]});
    }

    int total = 0;
    for (const Option& choice : choices) {
        total += choice.Weight;
    }
    // The options lie end to end on a line as long as the total, and the roll is a point on it.
    // With weights 60, 3 and 6 a roll of 62 passes the first, leaving 2, and lands in the second,
    // as 2 is below 3.
    int roll = Draw(0, total - 1);
    const Option* picked = &choices.back();
    for (const Option& choice : choices) {
        if (roll < choice.Weight) {
            picked = &choice;
            break;
        }
        roll -= choice.Weight;
    }

    switch (picked->What) {
    case Action::Tap: {
        const Target* target = &targets[picked->TargetIndex];
        // The draw has settled only that a choice is taken; which button is decided anew here,
        // whatever the index says.
        if (target->TargetRole == Role::Choice) {
            // Steering: one of the buttons taken least often so far, so
            // that over the loops every button is taken, and evenly.
            std::vector<const Target*> least;
            int fewest = 0;
            for (const Target& candidate : targets) {
                if (candidate.TargetRole != Role::Choice) {
                    continue;
                }
                int taken = _taken[candidate.Key];
                // A lower count throws away the buttons gathered so far. Counts of 2, 1 and 1
                // first keep the first button, then drop it for the second and add the third, and
                // the draw is between those two. The picked option is itself a choice, so the list
                // is never empty.
                if (least.empty() || taken < fewest) {
                    least.clear();
                    fewest = taken;
                }
                if (taken == fewest) {
                    least.push_back(&candidate);
                }
            }
            target = least[static_cast<std::size_t>(Draw(0, static_cast<int>(least.size()) - 1))];
        }
        if (target->TargetRole == Role::MenuTitle) {
            // Set before the tap, so that it is in place whenever the title's load line reaches
            // OnLog, which names the ending by it.
            _menuTitlePressed = true;
        }
        Tap(*target);
        break;
    }
    case Action::Key:
        PressKey(picked->Key);
        break;
    case Action::Scroll:
        ScrollSomething();
        break;
    case Action::Wait:
        // Adds to the pause OnFrame has already set, instead of replacing it.
        _nextDecision += static_cast<std::uint64_t>(Draw(5, 40));
        break;
    case Action::CtrlHold:
        // The key stays down after this call; OnFrame counts the frames and lets it go.
        _app->Input().KeyDown(SDLK_LCTRL);
        _gesture = Gesture::CtrlHold;
        _gestureFrames = Draw(3, 30);
        _gestureStep = 0;
        break;
    case Action::RightClick: {
        engine::Vector2 point{static_cast<float>(Draw(100, 980)), static_cast<float>(Draw(300, 1300))};
        _app->Input().PointerDown(point, engine::PointerButton::Right);
        _app->Input().PointerUp(point, engine::PointerButton::Right);
        break;
    }
    case Action::Flick: {
        engine::Vector2 from{static_cast<float>(Draw(200, 880)), static_cast<float>(Draw(300, 700))};
        StartDrag(from, from + engine::Vector2{0, static_cast<float>(Draw(250, 600))});
        break;
    }
    case Action::WildTap:
        TapAt({static_cast<float>(Draw(0, static_cast<int>(engine::ReferenceCanvasWidth) - 1)),
               static_cast<float>(Draw(0, static_cast<int>(engine::ReferenceCanvasHeight) - 1))});
        break;
    }
}

// A choice counts only if the view was selecting before the tap and is not afterwards, so a tap
// that the view ignores leaves the counters alone. This relies on the press being handled before
// TapAt returns. Advertisements are counted by the tap itself.
void AutoPlay::Tap(const Target& target)
{
    bool wasSelecting = target.Choice != nullptr && target.Choice->IsSelecting();
    TapAt(target.Point);
    if (target.TargetRole == Role::AdClose || target.TargetRole == Role::AdSkip) {
        ++_adsClosed[target.Key];
    }
    // wasSelecting can be true only when there is a view, so the pointer is not followed when
    // null.
    if (wasSelecting && !target.Choice->IsSelecting()) {
        ++_choices;
        ++_loops.back().Choices;
        ++_taken[target.Key];
    }
}

void AutoPlay::TapAt(engine::Vector2 point)
{
    _app->Input().PointerDown(point);
    _app->Input().PointerUp(point);
}

// The views that are selecting are noted before the press and asked again after it. The key does
// not tell which button it stood for, so the totals rise but _taken does not, and the steering and
// the report do not count that button as taken.
void AutoPlay::PressKey(int key)
{
    // Keys 1 to 5 pick a choice: counted like a tap when the choice ends.
    std::vector<ChoiceViewBase*> views;
    CollectInScenes(_app->GetWorld(), views);
    std::vector<ChoiceViewBase*> selecting;
    for (ChoiceViewBase* view : views) {
        if (view->IsSelecting()) {
            selecting.push_back(view);
        }
    }
    _app->Input().KeyDown(key);
    _app->Input().KeyUp(key);
    for (ChoiceViewBase* view : selecting) {
        if (!view->IsSelecting()) {
            ++_choices;
            ++_loops.back().Choices;
        }
    }
}

// Presses at the start and leaves the moves and the release to OnFrame, from the next frame on.
void AutoPlay::StartDrag(engine::Vector2 from, engine::Vector2 to)
{
    _app->Input().PointerDown(from);
    _dragFrom = from;
    _dragTo = to;
    _gesture = Gesture::Drag;
    _gestureFrames = Draw(2, 6);
    _gestureStep = 0;
}

// Scrolls a random list that lies in front, by wheel or by swipe. Returns false when none can be
// reached, and the decision then passes without any input.
bool AutoPlay::ScrollSomething()
{
    std::vector<engine::ScrollView*> lists;
    CollectInScenes(_app->GetWorld(), lists);
    std::vector<std::pair<engine::ScrollView*, engine::Vector2>> reachable;
    std::uniform_real_distribution<float> spread(0.2f, 0.8f);
    for (engine::ScrollView* list : lists) {
        auto* transform = list->Object().GetComponent<engine::RectTransform>();
        if (transform == nullptr || !list->IsActiveAndEnabled()) {
            continue;
        }
        engine::UiFrame frame = transform->Frame();
        engine::Vector2 point = frame.LocalToCanvas.Apply({frame.Size.X * spread(_random), frame.Size.Y * spread(_random)});
        // The list is in front where the point lands on it or on a row of it.
        engine::Image* hit = engine::PickClickTarget(point);
        // The click usually lands on a row and not on the list itself, so the parents are climbed
        // until the list is met or the top is reached. An image of a dialog lying over the list
        // leads elsewhere, and the list is left out.
        for (engine::GameObject* object = hit != nullptr ? &hit->Object() : nullptr; object != nullptr;
             object = object->Parent()) {
            if (object == &list->Object()) {
                reachable.emplace_back(list, point);
                break;
            }
        }
    }
    if (reachable.empty()) {
        return false;
    }
    auto [list, point] = reachable[static_cast<std::size_t>(Draw(0, static_cast<int>(reachable.size()) - 1))];
    if (Draw(0, 1) == 0) {
        _app->Input().PointerMove(point);
        // The wheel follows the pointer, hence the move just before it. A turn of 0 is possible
        // and scrolls nothing.
        _app->Input().Wheel({0, static_cast<float>(Draw(-3, 3))});
    } else {
        // A short swipe is a tap where it ends, as for a finger; the
        // whole-story mode swipes far enough not to pick a chapter so.
        int distance = _settings.WholeStory ? Draw(80, 500) : Draw(0, 500);
        StartDrag(point, point + engine::Vector2{0, static_cast<float>(Draw(0, 1) == 0 ? distance : -distance)});
    }
    return true;
}

// The lines the story can show at all, as chapter path and line ID, the same form in which OnLog
// records the played ones, so that the two sets can be compared. In an Emscripten build the result
// is empty.
std::set<std::pair<std::string, int>> AutoPlay::ReachableLines(const std::filesystem::path& resources)
{
    std::set<std::pair<std::string, int>> lines;
#if !defined(__EMSCRIPTEN__)
    // The exploration plays every branch with the real chapter player: its
    // own log lines are not the game's.
    engine::LogCapture quiet;
    script_tool::Story story = script_tool::Story::Load(resources);
    script_tool::Exploration exploration = script_tool::Explore(story);
    // Chapters and reached flags run side by side under the same index; both sizes are checked,
    // here and for the lines, so that a shorter list ends the walk instead of being overrun.
    for (std::size_t c = 0; c < story.Chapters().size() && c < exploration.ReachedLines.size(); ++c) {
        const script_tool::StoryChapter& chapter = story.Chapters()[c];
        for (std::size_t i = 0; i < chapter.Values().size() && i < exploration.ReachedLines[c].size(); ++i) {
            if (exploration.ReachedLines[c][i]) {
                lines.emplace(chapter.Path, chapter.Values()[i].ID);
            }
        }
    }
#else
    (void)resources;
#endif
    return lines;
}

// Prints the run as lines of a name and its values. It changes nothing, so it can also be called
// for a run that was cut short.
void AutoPlay::PrintReport(std::FILE* out) const
{
    // Finished loops were printed by EndLoop. The last one is shown only if something happened in
    // it, which leaves out a loop that had just begun at the title.
    if (!_loops.empty() && _loops.back().Ending == "unfinished" &&
        (_loops.back().Lines > 0 || _loops.back().Choices > 0)) {
        const AutoPlayLoop& current = _loops.back();
        std::fprintf(out, "loop %d: lines %lld, choices %d, scenes %zu, chapters %zu, ending unfinished, peak-rss-kb %ld\n",
                     current.Number, current.Lines, current.Choices, current.Scenes.size(), current.Chapters.size(),
                     std::max(_sampledPeak, StatusKilobytes(_peakResettable ? "VmHWM" : "VmRSS")));
    }
    int finished = 0;
    for (const AutoPlayLoop& loop : _loops) {
        finished += loop.Ending != "unfinished" ? 1 : 0;
    }
    std::fprintf(out, "autoplay-seed %u\n", _settings.Seed);
    std::fprintf(out, "autoplay-lines %lld\n", _lines);
    std::fprintf(out, "autoplay-choices %d\n", _choices);
    std::fprintf(out, "autoplay-loops %d\n", finished);
    std::string scenes;
    for (const auto& [scene, count] : _scenesLoaded) {
        scenes += " " + scene + "=" + std::to_string(count);
    }
    std::fprintf(out, "autoplay-scenes%s\n", scenes.c_str());
    std::fprintf(out, "autoplay-chapters %zu\n", _chapters.size());
    std::size_t taken = 0;
    std::string untaken;
    for (const auto& [key, count] : _offered) {
        // Being in _taken is not enough: Decide looks up the count of each button it considers,
        // which creates entries of 0.
        if (_taken.contains(key) && _taken.at(key) > 0) {
            ++taken;
        } else {
            untaken += "\n  not taken: " + key;
        }
    }
    std::fprintf(out, "autoplay-choice-buttons %zu of %zu offered taken%s\n", taken, _offered.size(), untaken.c_str());
    std::string ads;
    for (const auto& [kind, count] : _adsClosed) {
        ads += (ads.empty() ? " " : ", ") + kind + " " + std::to_string(count);
    }
    std::fprintf(out, "autoplay-ads-closed%s\n", ads.empty() ? " none" : ads.c_str());
    if (!_reachable.empty()) {
        std::size_t played = 0;
        std::string missed;
        int listed = 0;
        for (const auto& line : _reachable) {
            if (_played.contains(line)) {
                // Each missed line is left out of the played count, but only the first 30 are
                // named, to keep the report readable.
                ++played;
            } else if (++listed <= 30) {
                missed += "\n  not played: " + line.first + " line " + std::to_string(line.second);
            }
        }
        std::fprintf(out, "autoplay-story-lines %zu of %zu reachable played%s\n", played, _reachable.size(),
                     missed.c_str());
    }
    int warnings = 0;
    for (const auto& [text, count] : _warnings) {
        // Adds up repeats: three kinds seen 5, 1 and 1 times make 7.
        warnings += count;
    }
    std::fprintf(out, "autoplay-warnings %d\n", warnings);
    int listed = 0;
    for (const auto& [text, count] : _warnings) {
        // The first 20 kinds are printed. With 25 kinds the next step prints "25 kinds in all" and
        // stops.
        if (++listed > 20) {
            std::fprintf(out, "  ... %zu kinds in all\n", _warnings.size());
            break;
        }
        std::fprintf(out, "  %dx %s\n", count, text.c_str());
    }
    std::fprintf(out, "autoplay-errors %zu\n", _errors.size());
    for (const std::string& error : _errors) {
        std::fprintf(out, "  %s\n", error.c_str());
    }
    // A failure that ended the run comes before error lines, and either one makes the result a
    // failure. The joined text is a temporary that lives until the call is over, so its pointer
    // may be used here but not kept.
    std::fprintf(out, "autoplay-result %s\n",
                 !_failure.empty() ? ("failed: " + _failure).c_str() : _errors.empty() ? "ok" : "failed: error lines");
    std::fflush(out);
}

}  // namespace oboro

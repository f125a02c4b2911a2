#include "novel/presenter/NovelDisplayPresenter.h"

#include <gtest/gtest.h>

#include "csv_reader/CsvReader.h"
#include "engine/audio/AudioManager.h"
#include "engine/audio/AudioTestFiles.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/conversation_methods/EffectReceivers.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

using engine::Task;

// The views as a journal of calls. SetText waits for Read() unless the
// line is "Disable" or skip is on, like the real view.
class FakeDisplay : public INovelDisplayView {
public:
    std::vector<std::string>& Journal;
    // Reader input: a test calls OnNext on these, and the presenter's subscriptions react within
    // that call, without a frame step.
    engine::Subject<> ReadStream, Backlog, Skip, Auto;
    engine::Subject<bool> SkipHold;
    bool SkipButton = false, AutoButton = false;
    float LastSecondsPerCharacter = 0;
    // Minus one means SetAutoDelay was not called yet, which no real delay could be confused with.
    double AutoDelay = -1;
    explicit FakeDisplay(std::vector<std::string>& journal)
        : Journal(journal)
    {
    }
    Task<> SetText(std::string text, bool autoMode, bool skip, float secPerChar) override
    {
        // The suffixes record the modes the line was shown with. "fast" marks the skip pace: 0.001
        // seconds per character falls under the 0.01 limit, the normal 0.025 does not.
        Journal.push_back("text " + text + (skip ? " skip" : "") + (autoMode ? " auto" : "") +
                          (secPerChar < 0.01f ? " fast" : ""));
        LastSecondsPerCharacter = secPerChar;
        // The wait takes no token, so nothing here ends it when a run is left; that has to come
        // from the presenter cancelling its line handler.
        if (text != "Disable" && !skip) {
            co_await engine::NextValue(ReadStream);
        }
    }
    void SetTextNone() override { Journal.push_back("none"); }
    void SetCharacterName(std::string_view name) override { Journal.push_back("name " + std::string(name)); }
    Task<> SetBackground(const engine::ObjectTemplate&, float out, float in) override
    {
        // Fade times are written in tenths of a second as whole numbers, which keeps float
        // formatting out of the comparisons: 0.5 out and 1.0 in gives "5/10".
        Journal.push_back("background " + std::to_string(static_cast<int>(out * 10)) + "/" +
                          std::to_string(static_cast<int>(in * 10)));
        co_return;
    }
    void InitBackground() override { Journal.push_back("init background"); }
    void SetAutoButton(bool value) override { AutoButton = value; }
    void SetSkipButton(bool value) override { SkipButton = value; }
    engine::Observable<engine::Unit> OnBacklogAsObservable() const override { return Backlog.AsObservable(); }
    engine::Observable<engine::Unit> OnSkipAsObservable() const override { return Skip.AsObservable(); }
    engine::Observable<engine::Unit> OnAutoAsObservable() const override { return Auto.AsObservable(); }
    engine::Observable<bool> OnSkipHoldAsObservable() const override { return SkipHold.AsObservable(); }
    void SetAutoDelay(double seconds) override { AutoDelay = seconds; }
};

class FakeCharacter : public ICharacterView {
public:
    std::vector<std::string>& Journal;
    explicit FakeCharacter(std::vector<std::string>& journal)
        : Journal(journal)
    {
    }
    void SetCharacter(std::string_view path) override { Journal.push_back("portrait " + std::string(path)); }
    void SetCharacter(std::string_view path, float in, float out) override
    {
        // Named in and out because the script gives them the other way round:
        // CharacterFade(0.4:0.6) arrives here as "in 6 out 4".
        Journal.push_back("portrait " + std::string(path) + " in " + std::to_string(static_cast<int>(in * 10)) +
                          " out " + std::to_string(static_cast<int>(out * 10)));
    }
    void DisableCharacter() override { Journal.push_back("no portrait"); }
};

class FakeChoices : public IChoiceViews {
public:
    std::vector<std::string>& Journal;
    engine::Subject<int> Pressed;
    explicit FakeChoices(std::vector<std::string>& journal)
        : Journal(journal)
    {
    }
    Task<int> Show(const ChoiceRequest& request, engine::CancellationToken token) override
    {
        Journal.push_back("choice of " + std::to_string(request.ButtonCount()));
        // The result is the index of the pressed button, counted from 0. The token goes into the
        // wait, so cancelling it ends a choice nobody answered.
        co_return co_await engine::NextValue(Pressed, token);
    }
    void DisableSelect() override { Journal.push_back("no choice"); }
};

// One object stands in for three views, so a single Fail flag covers both the credits and the
// interstitial.
class FakeEnding : public IEndingViews, public IInterstitialView, public IBacklogDialog {
public:
    std::vector<std::string>& Journal;
    bool Fail = false;
    engine::Subject<> Close;
    // Stays at minus one until a backlog is handed over, so an empty backlog (0) can be told from
    // none.
    int BacklogSize = -1;
    explicit FakeEnding(std::vector<std::string>& journal)
        : Journal(journal)
    {
    }
    Task<> Credits(engine::CancellationToken) override
    {
        // Journalled before the throw, so a failing call still leaves its trace.
        Journal.push_back("credits");
        if (Fail) throw std::runtime_error("no credits");
        co_return;
    }
    Task<> Review(engine::CancellationToken) override
    {
        Journal.push_back("review");
        co_return;
    }
    Task<> Play(engine::CancellationToken) override
    {
        Journal.push_back("interstitial");
        if (Fail) throw std::runtime_error("no curtain");
        co_return;
    }
    void SetBacklog(const Backlog& backlog) override { BacklogSize = backlog.Count(); }
    Task<> Open() override
    {
        Journal.push_back("backlog");
        // The dialog counts as open for as long as this task is pending; a test closes it by
        // firing Close.
        co_await engine::NextValue(Close);
    }
};

// Eight columns, so a row needs seven commas even when most cells are empty: "1,,never,,,,," has
// only an ID and a text. Methods in the last column are separated by semicolons, their arguments
// by colons.
constexpr std::string_view Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences are global and now point at a member of this fixture, so TearDown has to
        // detach them before the store is destroyed.
        EncryptedPreferences::UseStore(&store);
        JsonClient::UseDataFolder(folder.Path() / "data");
        world.RegisterScene("Novel", [this](engine::Scene& scene) {
            engine::GameObject& object = scene.CreateObject("Presenter");
            invoker = &object.CreateChild("Methods").AddComponent<ConversationMethodsInvoker>();
            // Answers SetFlagTrue. A method without such a receiver on the invoker's object is a
            // script error, as "Dance" shows below.
            invoker->Object().AddComponent<FlagSaver>();
            presenter = &object.AddComponent<NovelDisplayPresenter>();
            presenter->novelDisplayView = &display;
            presenter->characterView = &character;
            presenter->methodsInvoker = invoker;
            presenter->selectViews = &choices;
            presenter->interstitialView = &ending;
            presenter->endingViews = &ending;
            presenter->backlogDialog = &ending;
        });
        world.LoadSceneAsync("Novel", engine::LoadMode::Single);
        // The scene callback fills in presenter and invoker, which are null until then; this frame
        // lets the load finish before a test uses them.
        driver.Step();
    }
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }

    // One chapter run, as the novel screen makes it.
    struct Run {
        Chapter chapter;
        Backlog backlog;
        // Holds a reference to the backlog, which must therefore be declared before it.
        ChapterPlayer player{backlog, [] { return false; }};
        TextDisplayInfo modes;
        CancelData cancelData;
        engine::CancellationSource source;
        // Declared last and so destroyed first, while the chapter, player and cancel data its
        // coroutine works on still exist.
        Task<> play;
        explicit Run(std::string csv)
            : chapter("NovelData/Test", 0)
        {
            CsvReader::ReadText("NovelData/Test", std::string(Header) + csv, chapter);
        }
    };
    // Returned on the heap so that the addresses given to the presenter and the player stay valid
    // when the run changes hands.
    std::unique_ptr<Run> Start(std::string csv)
    {
        auto run = std::make_unique<Run>(std::move(csv));
        // Init must come before Play, since it makes the subscriptions that receive the first
        // line. Both get the same token, so one Cancel ends the player and the line handlers
        // together.
        presenter->Init({&run->player, &run->backlog, &run->modes, run->source.Token()});
        run->play = run->player.Play(run->chapter, run->cancelData, true, run->source.Token());
        driver.Step();
        return run;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken = std::move(journal);
        // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
        // before the next entries arrive.
        journal.clear();
        return taken;
    }
    bool LogHas(std::string_view text)
    {
        // Looks for a part of the text and ignores the level, unlike LogCapture::Contains, which
        // is given one.
        for (const auto& line : log.Lines()) {
            if (line.Text.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The order of these members matters: the store needs the folder's path, the driver and the
    // world need the loop, and the fakes keep references to the journal.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
    std::vector<std::string> journal;
    FakeDisplay display{journal};
    FakeCharacter character{journal};
    FakeChoices choices{journal};
    FakeEnding ending{journal};
    ConversationMethodsInvoker* invoker = nullptr;
    NovelDisplayPresenter* presenter = nullptr;
};

TEST_F(PresenterTest, ALineRunsItsStepsInOrderAndIsHandedBackTwoFramesAfterItWasRead)
{
    auto run = Start(
        "0,千景,こんにちは,Characters/Chikage,,,,CharacterFade(0.4:0.6);SetFlagTrue(MetChikage);Goto(5)\n"
        "1,,never,,,,,\n"
        "5,Disable,Disable,Disable,,,,WaitTextDisplay(0.5)\n"
        "6,,どうする？,,,,,Select2(行く:待つ:10:20)\n"
        "10,,行った,,,,,\n");
    EXPECT_EQ(Take(), (std::vector<std::string>{"no portrait", "text Disable", "init background", "no choice",
                                                "portrait Characters/Chikage in 6 out 4", "name 千景",
                                                "text こんにちは"}));
    EXPECT_EQ(EncryptedPreferences::GetInt("MetChikage"), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Invoke : SetFlagTrue"));
    // Only methods left over for the invoker are logged this way: Goto belongs to the player, and
    // CharacterFade is used up by the portrait.
    EXPECT_FALSE(LogHas("Invoke : Goto"));
    EXPECT_FALSE(LogHas("Invoke : CharacterFade"));
    // The backlog already holds the line that is still waiting to be read.
    EXPECT_EQ(ending.BacklogSize, 1);

    driver.Step(5);
    EXPECT_TRUE(journal.empty());  // waits for the reader
    display.ReadStream.OnNext();
    EXPECT_EQ(Take(), std::vector<std::string>{"none"});
    driver.Step();
    EXPECT_TRUE(journal.empty());
    driver.Step();  // two frames after: the player jumps to 5
    driver.Step();
    // "Disable" hides the window before the wait and needs no tap.
    EXPECT_EQ(Take(), (std::vector<std::string>{"no portrait", "text Disable"}));
    driver.Advance(0.5);
    // The window text is sent again after the wait, and a name of "Disable" empties the name
    // plate.
    EXPECT_EQ(Take(), (std::vector<std::string>{"name ", "text Disable", "none"}));
    driver.Step(3);
    // No name or portrait entry: an empty cell leaves the view as it is, whereas "Disable" clears
    // it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"text どうする？"}));
    display.ReadStream.OnNext();
    EXPECT_EQ(Take(), std::vector<std::string>{"choice of 2"});  // the text stays while the choice shows
    choices.Pressed.OnNext(0);
    EXPECT_EQ(Take(), std::vector<std::string>{"none"});
    driver.Step(3);
    EXPECT_EQ(Take(), std::vector<std::string>{"text 行った"});
    display.ReadStream.OnNext();
    driver.Step(3);
    EXPECT_TRUE(run->play.IsCompleted());
    EXPECT_TRUE(run->cancelData.IsCompleted);
}

TEST_F(PresenterTest, AHandlerOfARunThatWasLeftNeverTouchesTheNextRun)
{
    auto first = Start("0,,一つ目,,,,,\n1,,二つ目,,,,,\n");
    Take();
    // A chapter picked in the menu cancels the run while its line waits.
    first->source.Cancel();
    // Checked without a frame step: the cancellation reaches the player's task inside Cancel
    // itself.
    EXPECT_TRUE(first->play.IsCanceled());
    driver.Step();
    auto second = Start("0,,新しい章,,,,,\n1,,次,,,,,\n");
    EXPECT_EQ(Take().back(), "text 新しい章");
    display.ReadStream.OnNext();  // one tap: only the new run's line takes it
    // A surviving handler of the first run would have been woken by the same tap and added a
    // second "none".
    EXPECT_EQ(Take(), std::vector<std::string>{"none"});
    driver.Step(3);
    EXPECT_EQ(Take(), std::vector<std::string>{"text 次"});
}

TEST_F(PresenterTest, ScriptErrorsAreLoggedWithTheLineAndTheLineStillGoesOn)
{
    auto run = Start(
        "0,澪,続く,Characters/Mio,Backgrounds/Nowhere,,,CharacterFade(soon:1);Dance(2);WaitTextDisplay();SetFlagTrue()\n"
        "1,,次の行,,,,,\n");
    // The error of a modifier is filed under the column it modifies, here ImagePath, not under its
    // own name.
    EXPECT_TRUE(LogHas("Script error: NovelData/Test line 0, ImagePath: CharacterFade argument 0 is not a number"));
    // This fixture leaves the presenter's templates null, so any background is reported and
    // skipped.
    EXPECT_TRUE(LogHas("Script error: NovelData/Test line 0, BackgroundImagePath: no backgrounds can be loaded here"));
    EXPECT_TRUE(LogHas("Script error: NovelData/Test line 0, Dance: no one answers this method"));
    // Empty parentheses count as a missing argument, not as an empty one.
    EXPECT_TRUE(LogHas("Script error: NovelData/Test line 0, WaitTextDisplay: WaitTextDisplay argument 0 is missing"));
    EXPECT_TRUE(LogHas("Script error: NovelData/Test line 0, SetFlagTrue: SetFlagTrue argument 0 is missing"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Invoke : Dance"));
    EXPECT_EQ(Take().back(), "text 続く");
    display.ReadStream.OnNext();
    driver.Step(3);
    EXPECT_EQ(Take().back(), "text 次の行");
}

TEST_F(PresenterTest, InterstitialAndEndRollAreAnsweredEvenWhenTheirViewsFail)
{
    ending.Fail = true;
    auto ad = Start("0,,広告の前,,,,,ChapterGotoWithAd(NovelData/Chapter2)\n");
    display.ReadStream.OnNext();
    driver.Step(4);
    EXPECT_TRUE(ad->play.IsCompleted());
    // The cancel data carries the next chapter to whoever awaited Play; it is filled in although
    // the interstitial threw.
    EXPECT_EQ(ad->cancelData.ChapterPath, "NovelData/Chapter2");
    EXPECT_TRUE(LogHas("the interstitial failed: no curtain"));
    ad->source.Cancel();

    ending.Fail = false;
    auto end = Start("0,,おしまい,,,,,GotoEndRoll()\n");
    Take();
    display.ReadStream.OnNext();
    driver.Step(4);
    EXPECT_EQ(Take(), (std::vector<std::string>{"none", "credits"}));
    // The end roll is still in its one-second pause between the credits and the review, and the
    // player waits for its answer.
    EXPECT_FALSE(end->play.IsCompleted());
    driver.Advance(1);
    EXPECT_EQ(Take(), std::vector<std::string>{"review"});
    EXPECT_TRUE(end->play.IsCompleted());
    EXPECT_TRUE(end->cancelData.GotoTitle);
}

TEST_F(PresenterTest, ModeButtonsAreThrottledFollowTheModesAndCtrlSkipsWhileHeld)
{
    auto run = Start("0,,一,,,,,\n1,,二,,,,,\n2,,三,,,,,\n3,,四,,,,,\n");
    display.Auto.OnNext();
    display.Auto.OnNext();  // within the second: dropped
    EXPECT_TRUE(run->modes.IsAuto.Value());
    EXPECT_TRUE(display.AutoButton);
    // Accepted at the same moment as the Auto press, so each button has its own throttle.
    display.Backlog.OnNext();
    display.Backlog.OnNext();
    driver.Advance(1.1);
    display.Backlog.OnNext();  // passes the throttle, but the dialog is still open
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "backlog"), 1);
    EXPECT_TRUE(presenter->IsBacklogOpen());
    ending.Close.OnNext();
    EXPECT_FALSE(presenter->IsBacklogOpen());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Load Backlog Scene"));

    Take();
    display.SkipHold.OnNext(true);  // Ctrl goes down
    EXPECT_TRUE(run->modes.IsSkip.Value());
    // Switching skip on has switched auto off.
    EXPECT_FALSE(run->modes.IsAuto.Value());
    EXPECT_TRUE(display.SkipButton);
    display.ReadStream.OnNext();  // the line that was typing
    driver.Step(3);
    EXPECT_EQ(Take(), (std::vector<std::string>{"none", "text 二 skip fast", "none"}));
    display.SkipHold.OnNext(false);
    driver.Step(3);
    EXPECT_FALSE(run->modes.IsSkip.Value());
    EXPECT_FALSE(display.SkipButton);
    EXPECT_FLOAT_EQ(display.LastSecondsPerCharacter, 0.025f);

    // The player's pace, read again at every line.
    presenter->readingSpeed = [] { return NovelReadingSpeed{0.05f, 3.5}; };
    display.ReadStream.OnNext();
    driver.Step(3);
    EXPECT_EQ(Take().back(), "text 四");
    EXPECT_FLOAT_EQ(display.LastSecondsPerCharacter, 0.05f);
    EXPECT_DOUBLE_EQ(display.AutoDelay, 3.5);
}

// The game's pictures behind the presenter, decoded offscreen.
struct GamePictures {
    explicit GamePictures(NovelDisplayPresenter& presenter)
    {
        presenter.sprites = &sprites;
        presenter.templates = &templates;
        presenter.resources = &resources;
    }
    engine::ResourceRoot resources{OBORO_RESOURCE_DIR};
    std::unique_ptr<engine::RenderTarget> target =
        engine::CreateRenderTarget({engine::RenderBackend::Offscreen, {540, 960}});
    // Decodes run when the test takes them, not on a thread of their own.
    std::unique_ptr<engine::JobPool> pool = engine::JobPool::Synchronous();
    engine::SpriteCache sprites{resources, target->Renderer(), pool.get()};
    engine::TemplateLibrary templates{resources, &sprites};
};

TEST_F(PresenterTest, ThePicturesOfTheNextLinesAndOfTheNextChapterAreDecodedAheadAndUsed)
{
    GamePictures pictures(*presenter);
    engine::SpriteCache& sprites = pictures.sprites;
    auto run = Start(
        "0,千景,こんにちは,,,,,\n"
        "1,,まだ,,,,,\n"
        "2,,次,Characters/Chikage_Normal,Backgrounds/LampRoom,,,\n"
        "3,,遠い,Characters/Mio_Normal,,,,\n"
        "4,,終わり,,,,,ChapterGoto(NovelData/Chapter2)\n");
    // Line 0 shows: lines 1 and 2 are looked ahead, not yet 3; and the
    // chapter that line 4 goes to, whose first line has a background.
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.WorkerDecodes(), 3u);
    EXPECT_EQ(sprites.ResidentCount(), 3u);
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    for (int line = 0; line < 3; ++line) {
        display.ReadStream.OnNext();
        driver.Step(3);
    }
    // Line 2 put up the background from what was decoded ahead, line 3
    // the portrait; the next chapter's first background is still there.
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_GE(sprites.WorkerDecodes(), 4u) << "Chikage, the room, Mio and the next chapter's first background";
    sprites.Load("Backgrounds/Festival");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    run->source.Cancel();
    driver.Step(2);
}

// A save's thumbnail has the next pictures ready before they show: at each
// line the presenter names the first background and portrait of the lines
// that follow, the background of the chapter they go to when none comes
// before the jump.
TEST_F(PresenterTest, TheNextBackgroundAndPortraitAreToldAheadOfTheLinesThatShowThem)
{
    GamePictures pictures(*presenter);
    std::vector<StageSnapshot> told;
    presenter->stageAhead = [&](const StageSnapshot& ahead) { told.push_back(ahead); };
    auto run = Start(
        "0,,一,,,,,\n"
        "1,,二,Characters/Mio_Normal,Backgrounds/River,,,\n"
        "2,,三,Disable,,,,\n"
        "3,,四,Characters/Sayo_Normal,,,,\n"
        "4,,終わり,,,,,ChapterGoto(NovelData/Chapter2)\n");
    struct Case {
        int Line;
        std::string Background;
        std::string Portrait;
    };
    const Case cases[] = {
        {0, "Backgrounds/River", "Characters/Mio_Normal"},  // the next line's own
        {1, "Backgrounds/Festival", "Characters/Sayo_Normal"},  // past a portrait put away; the next chapter's
        {2, "Backgrounds/Festival", "Characters/Sayo_Normal"},
        {3, "Backgrounds/Festival", ""},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(told.empty()) << "line " << c.Line;
        EXPECT_EQ(told.back().Background, c.Background) << "line " << c.Line;
        EXPECT_EQ(told.back().Portrait, c.Portrait) << "line " << c.Line;
        told.clear();
        display.ReadStream.OnNext();
        driver.Step(3);
    }
    run->source.Cancel();
    driver.Step(2);
}

// A choice looks ahead to both its branches; once the lines go one way, the
// other's pictures stop holding room ahead, and the next chapter's first
// background is decoded in time though the room ahead holds one background.
TEST_F(PresenterTest, TheBranchNotTakenLeavesTheRoomAheadToTheLinesThatComeNext)
{
    GamePictures pictures(*presenter);
    engine::SpriteCache& sprites = pictures.sprites;
    constexpr std::size_t background = 1080 * 1920 * 4;
    constexpr std::size_t portrait = 640 * 960 * 4;
    sprites.SetAheadBudget(2 * background + 2 * portrait);
    auto run = Start(
        "0,,どうする？,,,,,Select2(川:森:10:20)\n"
        "10,,川へ,,Backgrounds/River,,,\n"
        "11,,歩く,,,,,\n"
        "12,,まだ,,,,,\n"
        "13,,まだ,,,,,\n"
        "14,,まだ,,,,,\n"
        "15,,まだ,,,,,\n"
        "16,,まだ,,,,,\n"
        "17,,終わり,,,,,ChapterGoto(NovelData/Chapter2)\n"
        "20,,森へ,Characters/Sayo_Normal,Backgrounds/MistForest,,,\n"
        "21,,奥へ,Characters/Kenta_Cry,,,,\n");
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.AheadBytes(), 2 * background + 2 * portrait) << "both branches";
    display.ReadStream.OnNext();
    driver.Step(3);
    choices.Pressed.OnNext(0);
    driver.Step(3);
    sprites.SetAheadBudget(background);
    for (int line = 10; line < 13; ++line) {
        display.ReadStream.OnNext();
        driver.Step(3);
    }
    // Line 11 looked ahead to the chapter gone to, six lines on.
    EXPECT_EQ(sprites.DeclinedPrefetches(), 0u);
    sprites.FinishDecodes();
    sprites.Load("Backgrounds/Festival");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    run->source.Cancel();
    driver.Step(2);
}

// A chapter's first line has no line before it to look it ahead: the novel
// screen loads the first lines ahead as soon as it has read the chapter
// (from its starting line), and the start-up does while the title fades.
TEST_F(PresenterTest, AChaptersFirstLinesAreDecodedAheadBeforeItPlays)
{
    GamePictures pictures(*presenter);
    engine::ResourceRoot& resources = pictures.resources;
    engine::SpriteCache& sprites = pictures.sprites;
    engine::TemplateLibrary& templates = pictures.templates;
    Chapter chapter("NovelData/Test", 1);
    CsvReader::ReadText("NovelData/Test",
                        std::string(Header) +
                            "0,,前,Characters/Sougen_Normal,,,,\n"
                            "1,,始め,Characters/Chikage_Normal,Backgrounds/LampRoom,,,\n"
                            "2,,次,,,,,\n"
                            "3,,その次,Characters/Mio_Normal,,,,\n"
                            "4,,遠い,Characters/Mio_Smile,,,,\n",
                        chapter);
    presenter->LoadChapterStartAhead(chapter);
    sprites.FinishDecodes();
    for (const char* ahead : {"Characters/Chikage_Normal", "Backgrounds/LampRoom", "Characters/Mio_Normal"}) {
        sprites.Load(ahead);
    }
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u) << "the starting line and the two after it";
    EXPECT_EQ(sprites.WorkerDecodes(), 3u) << "nothing before the starting line, nothing further";

    // One more than LinesAhead, because the count includes the starting line itself. The null
    // audio manager means no sounds are loaded.
    LoadChapterStartAhead(resources, "NovelData/Chapter0", 0, NovelDisplayPresenter::LinesAhead + 1,
                          {&sprites, &templates, nullptr});
    sprites.FinishDecodes();
    sprites.Load("Backgrounds/Black");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u) << "the story's first background, read from its file";
}

TEST_F(PresenterTest, MusicAndSoundFollowTheLineAndAFadedOutKeyComesBack)
{
    engine::testing::AudioFolder sounds;
    sounds.Write("BGM/A.wav", engine::testing::WaveToneSeconds(20));
    sounds.Write("BGM/B.wav", engine::testing::WaveToneSeconds(20));
    sounds.Write("SE/Bell.wav", engine::testing::WaveToneSeconds(3));
    engine::AudioManager audio(sounds.Resolver(), engine::AudioOutput::Silent);
    presenter->audio = &audio;
    invoker->Object().AddComponent<FadeBGM>().audio = &audio;
    // The audio manager is not driven by the frame loop here, so each frame has to be passed on to
    // it by hand to keep fades and delays in step with the lines.
    auto step = [&](double seconds) {
        for (int i = driver.FramesFor(seconds); i > 0; --i) {
            driver.Step();
            audio.Update(driver.StepSeconds());
        }
    };
    // Returns a copy of the first effect found, or nothing when none is playing, so it has to be
    // asked again after every step.
    auto effect = [&]() -> std::optional<engine::SoundState> {
        for (const auto& sound : audio.Playing()) if (sound.Group == engine::AudioGroup::Effects) return sound;
        return std::nullopt;
    };
    // The 0.1 seconds cover the frames between a line being read and the next one showing.
    auto read = [&] {
        display.ReadStream.OnNext();
        step(0.1);
    };
    auto run = Start(
        "0,,一,,,BGM/A,SE/Bell,SEDelay(1.5)\n"
        "1,,二,,,,,FadeOutBGM(1)\n"
        "2,,三,,,BGM/A,,\n"
        "3,,四,,,BGM/B,,FadeBGM(2:1)\n"
        "4,,五,,,Disable,,\n");
    audio.Update(0);
    ASSERT_TRUE(audio.Music());
    EXPECT_EQ(audio.Music()->Key, "BGM/A");
    EXPECT_DOUBLE_EQ(audio.Music()->VolumeRate, 0.7);
    ASSERT_TRUE(effect());
    EXPECT_EQ(effect()->Phase, engine::SoundPhase::Delayed);
    read();  // the reader moves on before the bell
    // With the 0.1 from reading, 1.6 seconds have passed, just over the bell's delay of 1.5:
    // moving to the next line did not cancel it.
    step(1.5);
    ASSERT_TRUE(effect());
    EXPECT_EQ(effect()->Phase, engine::SoundPhase::Sounding);

    step(1.2);  // line 1 faded the music out, and only the music
    // Faded-out music stays loaded at fade 0 instead of being removed. The bell is about 1.3
    // seconds into its 3 and untouched.
    EXPECT_DOUBLE_EQ(audio.Music()->Fade, 0);
    EXPECT_DOUBLE_EQ(effect()->Fade, 1);
    read();
    step(0.7);  // line 2 names the same music: it comes back
    EXPECT_EQ(audio.Music()->Key, "BGM/A");
    EXPECT_DOUBLE_EQ(audio.Music()->Fade, 1);

    read();
    EXPECT_EQ(Take().back(), "text 四");  // the line goes on while the music changes
    // FadeBGM(2:1) fades out for 2 seconds, then in for 1. About 1.1 seconds in, A is near the
    // middle of its fade-out, and the wide bounds allow for a few frames.
    step(1.0);
    EXPECT_EQ(audio.Music()->Key, "BGM/A");
    EXPECT_GT(audio.Music()->Fade, 0.2);
    EXPECT_LT(audio.Music()->Fade, 0.8);
    // About 2.2 seconds in, the keys have changed and B is some 0.2 into its one-second fade-in;
    // one more second completes it.
    step(1.1);
    EXPECT_EQ(audio.Music()->Key, "BGM/B");
    EXPECT_LT(audio.Music()->Fade, 0.5);
    step(1.0);
    EXPECT_DOUBLE_EQ(audio.Music()->Fade, 1);
    read();
    EXPECT_FALSE(audio.Music());  // "Disable" stops the music
}

}  // namespace
}  // namespace oboro

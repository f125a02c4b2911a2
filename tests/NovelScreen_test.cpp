// The real novel screen, headless: start-up into a chapter, a title card, a
// choice, a chapter change, skip, auto, the backlog and a menu pick, with
// shortened timings; then restarts from the middle of a chapter.

#include <gtest/gtest.h>

#include <algorithm>

#include <SDL_keycode.h>

#include <filesystem>
#include <fstream>

#include "backlog_dialog/BacklogSceneManager.h"
#include "engine/audio/AudioManager.h"
#include "engine/audio/AudioTestFiles.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/InputSystem.h"

#include <SDL_keycode.h>
#include "game_initializer/GameInitializer.h"
#include "ads/InterstitialView.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/NovelSceneManager.h"
#include "novel/ProgressStore.h"
#include "novel/SaveLoadPanel.h"
#include "novel/SaveSlots.h"
#include "backlog_dialog/BacklogSceneManager.h"
#include "novel/conversation_methods/EffectReceivers.h"
#include "novel/view/CharacterView.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

constexpr std::string_view Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";

class NovelScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::path root = folder.Path() / "resources";
        Write(root / "NovelData" / "Chapter0.csv",
              std::string(Header) +
                  "0,Disable,Disable,,Backgrounds/Night,BGM/Night,,ChapterStart(序章:霧の駅)\n"
                  "1,千景,こんばんは。,Characters/Chikage,,,SE/Bell,CharacterFadeIn(0.2)\n"
                  "2,,どちらへ行く？,,,,,Select2(社へ:川へ:3:4)\n"
                  "3,千景,社へ行こう。,,,,,Goto(5)\n"
                  "4,千景,川へ行こう。,,,,,\n"
                  "5,,霧が晴れていく。,,,,,SetFlagTrue(WentOut);ChapterGoto(NovelData/Chapter1)\n");
        std::string chapter1(Header);
        for (int id = 0; id < 12; ++id) {
            chapter1 += std::to_string(id) + ",澪,第一章の" + std::to_string(id) + "行目。,,,,,\n";
        }
        chapter1 += "12,,おしまい。,,,,,GotoTitle()\n";
        Write(root / "NovelData" / "Chapter1.csv", chapter1);
        Write(root / "NovelData" / "Dev.csv", std::string(Header) + "0,,零,,,,,\n5,,五,,,,,ChapterGoto(NovelData/Next)\n");
        Write(root / "NovelData" / "Fade.csv", std::string(Header) +
                                                   "0,千景,一,Characters/Chikage,,,,CharacterFadeIn(2)\n"
                                                   "1,,二,,,,,\n"
                                                   "2,,三,,,,,CharacterFadeOut(2)\n"
                                                   "3,,四,,,,,\n");
        Write(root / "NovelData" / "Next.csv", std::string(Header) + "0,,次の零,,,,,\n5,,次の五,,,,,\n");
        Write(root / "NovelData" / "Unclosed.csv", std::string(Header) + "0,,零,,,,,Shake\n5,,五,,,,,ChapterGoto(\n");
        Write(root / "NovelData" / "Nowhere.csv",
              std::string(Header) + "0,,零,,,,,\n5,,行き先,,,,,ChapterGoto(NovelData/NoSuchChapter)\n");
        Write(root / "Backgrounds" / "Night.json", R"({"stretch": true, "image": {"color": "#203050"}})");
        sounds.Write("BGM/Night.wav", engine::testing::WaveToneSeconds(1));
        for (const char* effect : {"SE/Bell.wav", "SE/Click14.wav", "SE/ClickYes.wav", "SE/ClickNo.wav"}) {
            sounds.Write(effect, engine::testing::WaveToneSeconds(0.1));
        }

        EncryptedPreferences::UseStore(&store);
        JsonClient::UseDataFolder(folder.Path() / "data");
    }
    void TearDown() override
    {
        if (Screen() != nullptr) {
            Screen()->FlushProgress();
        }
        EncryptedPreferences::UseStore(nullptr);
    }

    // Starts the game as the development start does, on `chapter` at line `id`.
    void Start(std::string chapter = "NovelData/Chapter0", int id = 0)
    {
        RegisterStartupScenes(world, InitializerSetting::Create(GameInitializerType::NovelMock, {}, {chapter, id}));
        NovelSceneServices services;
        services.Views.Audio = &audio;
        services.Views.Input = &input;
        services.Resources = &resources;
        services.Templates = &templates;
        services.Credits.Title = "朧灯綺譚";
        services.Speech = [this] { return &speech; };
        services.OpenMenu = [this](NovelMenuRequest request, engine::CancellationSource source) -> engine::Task<> {
            return Menu(std::move(request), std::move(source));
        };
        RegisterNovelScenes(world, std::move(services));
        if (!world.IsSceneRegistered("Empty")) {
            world.RegisterScene("Empty", [](engine::Scene&) {});
        }
        world.LoadSceneAsync("GameInitializer", engine::LoadMode::Single);
        driver.RunUntil([&] { return Display() != nullptr; }, 5);
        Shorten();
    }

    static void Write(const std::filesystem::path& file, std::string_view text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // Stands in for the in-game menu: waits until the test picks a chapter,
    // then ends by cancellation as the menu does.
    engine::Task<> Menu(NovelMenuRequest request, engine::CancellationSource)
    {
        ++menusOpened;
        std::string path = co_await engine::NextValue(menuPick);
        request.OnChapterMove(path);
        throw engine::OperationCanceled();
    }
    void Shorten()
    {
        Presenter()->timings.ButtonThrottleSeconds = 0.1;
        Display()->autoDelaySeconds = 0.2;
    }
    NovelDisplayView* Display() { return world.FindObjectOfType<NovelDisplayView>(); }
    NovelDisplayPresenter* Presenter() { return world.FindObjectOfType<NovelDisplayPresenter>(); }
    NovelSceneManager* Screen() { return world.FindObjectOfType<NovelSceneManager>(); }
    std::string ShownText() { return Display()->novelText->Text(); }
    std::string ShownName() { return Display()->characterNameText->Text(); }
    bool LogStartsWith(std::string_view text)
    {
        for (const auto& line : log.Lines()) {
            if (line.Text.starts_with(text)) return true;
        }
        return false;
    }
    bool Loaded(std::string_view scene) { return world.GetSceneByName(scene) != nullptr; }
    // Waits for the title card of Chapter0, taps it away and waits for line 1.
    void PastTheTitleCard()
    {
        driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
        driver.Advance(1);
        world.FindObjectOfType<ChapterDialogSceneManager>()->background->NotifyClick();
        WaitForText("こんばんは。");
    }
    void Press(SDL_Keycode key)
    {
        input.KeyDown(key);
        driver.Step();
        input.KeyUp(key);
        driver.Step();
    }
    int DialogsOpen()
    {
        int open = 0;
        for (const char* scene : {"ChapterDialog", "BacklogDialog", "Menu"}) {
            open += Loaded(scene);
        }
        return open + (world.FindObjectOfType<SaveLoadPanel>() != nullptr);
    }
    // Waits (up to `seconds`) until the text window shows `text` fully typed.
    void WaitForText(std::string_view text, double seconds = 5)
    {
        driver.RunUntil([&] { return ShownText() == text && Display()->waiting->ActiveSelf(); }, seconds);
        ASSERT_EQ(ShownText(), text);
    }
    void Tap()
    {
        Display()->touchArea->NotifyPointerClick();
        driver.Step();
    }
    engine::Button* ChoiceButton(int index)
    {
        auto* view = world.FindObjectOfType<SelectView>();
        return (index == 0 ? view->select1 : view->select2)->GetComponent<engine::Button>();
    }

    engine::TemporaryFolder folder;
    engine::testing::AudioFolder sounds;
    engine::PreferenceStore store{folder.Path()};
    engine::RecordingSpeech speech;
    bool madeResourceFolder = std::filesystem::create_directories(folder.Path() / "resources");
    engine::ResourceRoot resources{folder.Path() / "resources"};
    engine::TemplateLibrary templates{resources, nullptr};
    engine::AudioManager audio{sounds.Resolver(), engine::AudioOutput::Silent};
    engine::FrameLoop loop;
    engine::InputSystem input{loop, nullptr};
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
    engine::Subject<std::string> menuPick;
    int menusOpened = 0;
};

TEST_F(NovelScreenTest, AChapterWithATitleCardAChoiceAChapterChangeSkipAutoTheBacklogAndAMenuPick)
{
    Start();
    // Line 0: the title card over the new background, the window hidden.
    driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
    auto* card = world.FindObjectOfType<ChapterDialogSceneManager>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text->Text(), "序章\n\n霧の駅");
    EXPECT_FALSE(Display()->novelDisplay->Object().ActiveSelf());
    ASSERT_NE(Display()->CurrentBackground(), nullptr);
    ASSERT_TRUE(audio.Music());
    EXPECT_EQ(audio.Music()->Key, "BGM/Night");
    EXPECT_DOUBLE_EQ(audio.Music()->VolumeRate, 0.7);
    driver.Advance(1);
    card->background->NotifyClick();
    driver.RunUntil([&] { return !Loaded("ChapterDialog"); }, 3);

    // Line 1 types itself out under the speaker's name.
    WaitForText("こんばんは。");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "ChapterProductin.ChapterStartEnd"));
    EXPECT_EQ(ShownName(), "千景");
    EXPECT_TRUE(Display()->novelDisplay->Object().ActiveSelf());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Invoke : CharacterFadeIn"));
    Tap();

    // Line 2: the choice; the second button leads to line 4.
    WaitForText("どちらへ行く？");
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    EXPECT_EQ(ShownText(), "どちらへ行く？");  // the question stays while the buttons show
    ChoiceButton(1)->NotifyClick();
    WaitForText("川へ行こう。");
    Tap();
    WaitForText("霧が晴れていく。");
    Tap();

    // The chapter change: stored, and the same backlog goes on.
    WaitForText("第一章の0行目。");
    EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), "NovelData/Chapter1");
    EXPECT_EQ(EncryptedPreferences::GetInt("NovelData/Chapter1"), 1);
    EXPECT_EQ(EncryptedPreferences::GetInt("WentOut"), 1);
    EXPECT_EQ(Screen()->CurrentChapter(), "NovelData/Chapter1");
    EXPECT_EQ(ShownName(), "澪");

    // Auto: the line goes on by itself after the (shortened) delay.
    Display()->autoButton->NotifyClick();
    driver.RunUntil([&] { return ShownText() == "第一章の2行目。"; }, 3);
    EXPECT_EQ(ShownText(), "第一章の2行目。");
    // Off again while line 2 types: that line was shown in auto mode and
    // still goes on by itself; line 3 waits for a tap.
    Display()->autoButton->NotifyClick();
    WaitForText("第一章の3行目。");
    std::string waitingOn = ShownText();
    driver.Advance(1);
    EXPECT_EQ(ShownText(), waitingOn);  // no auto any more: it waits for a tap

    // The backlog (the wheel turned up): the last lines, oldest first, from both chapters.
    input.Wheel({0, 1});
    driver.RunUntil([&] { return world.FindObjectOfType<BacklogSceneManager>() != nullptr; }, 2);
    auto* backlog = world.FindObjectOfType<BacklogSceneManager>();
    ASSERT_NE(backlog, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Load Backlog Scene"));
    std::vector<std::string> rows;
    for (auto* row : backlog->Rows()) rows.push_back(row->Text());
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "【千景】");
    EXPECT_EQ(rows[1], "こんばんは。");
    EXPECT_EQ(rows.back(), waitingOn);
    // The choice taken, after its question, kept across the chapter change.
    auto question = std::find(rows.begin(), rows.end(), "どちらへ行く？");
    ASSERT_NE(question, rows.end());
    EXPECT_EQ(*std::next(question), "→ 川へ");
    Display()->backlogButton->NotifyClick();  // open once only
    driver.Advance(0.5);
    input.KeyDown(SDLK_ESCAPE);  // the dialog on top takes Esc, not the menu
    input.KeyUp(SDLK_ESCAPE);
    driver.RunUntil([&] { return !Loaded("BacklogDialog"); }, 3);
    EXPECT_EQ(menusOpened, 0);
    EXPECT_FALSE(Loaded("BacklogDialog"));
    EXPECT_EQ(ShownText(), waitingOn);  // the story waited underneath
    for (const char* line : {"Scene loaded: Novel", "Scene loaded: ChapterDialog", "Scene unloaded: ChapterDialog",
                             "Scene loaded: BacklogDialog", "Scene unloaded: BacklogDialog"}) {
        EXPECT_TRUE(log.Contains(engine::LogLevel::Info, line)) << line;
    }

    // Skip: races to the end of the chapter; GotoTitle is not reached before
    // the menu pick because skip is switched off first. Skip set to go
    // through every line ("すべて"): these lines were never read.
    SetSkipStopsAtUnread(false);
    Display()->skipButton->NotifyClick();
    driver.RunUntil([&] { return ShownText() == "第一章の10行目。"; }, 3);
    Display()->skipButton->NotifyClick();
    driver.Step(3);

    // A chapter picked in the menu (opened with Esc): the run is cancelled,
    // the pick plays from line 0.
    EXPECT_EQ(menusOpened, 0);
    input.KeyDown(SDLK_ESCAPE);
    driver.Step();
    input.KeyUp(SDLK_ESCAPE);
    Screen()->menuButton->NotifyClick();  // a second request while it is open does nothing
    EXPECT_EQ(menusOpened, 1);
    menuPick.OnNext("NovelData/Chapter0");
    driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "ChapterPlayer : The operation was canceled."));
    EXPECT_EQ(Screen()->CurrentChapter(), "NovelData/Chapter0");
    EXPECT_EQ(world.FindObjectOfType<ChapterDialogSceneManager>()->text->Text(), "序章\n\n霧の駅");
    EXPECT_FALSE(Display()->novelDisplay->Object().ActiveSelf());  // line 0 of the pick, window hidden
}

TEST_F(NovelScreenTest, ReadLinesAreStoredAndSkipStopsAtTheFirstUnreadLineOfAReplayedChapter)
{
    Start("NovelData/Chapter1");
    for (int id = 0; id <= 5; ++id) {
        WaitForText("第一章の" + std::to_string(id) + "行目。");
        Tap();
    }
    WaitForText("第一章の6行目。");
    // The chapter again, from the menu: skip races through what was read
    // and stops at the first line that was not.
    Screen()->MoveToChapter("NovelData/Chapter1");
    WaitForText("第一章の0行目。");
    Display()->skipButton->NotifyClick();
    driver.RunUntil([&] { return ShownText() == "第一章の7行目。"; }, 3);
    EXPECT_EQ(ShownText(), "第一章の7行目。");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Skip stops at an unread line: NovelData/Chapter1 line 7"));
    driver.Advance(1);
    EXPECT_EQ(ShownText(), "第一章の7行目。");  // waits for a tap: skip is off

    // Stored under a key of its own, read from outside the game's screens.
    Screen()->FlushProgress();
    std::optional<ProgressRecord> record = JsonClient::Load<ProgressRecord>("ReadLines", true);
    ASSERT_TRUE(record);
    EXPECT_EQ(ReadLines::FromJson(record->value).ToJson(),
              R"({"version":1,"chapters":{"NovelData/Chapter1":[[0,7]]}})");
    // "すべて": skip goes on over unread lines.
    SetSkipStopsAtUnread(false);
    Display()->skipButton->NotifyClick();
    driver.RunUntil([&] { return ShownText() == "第一章の10行目。"; }, 3);
    EXPECT_EQ(ShownText(), "第一章の10行目。");
}

TEST_F(NovelScreenTest, StepsBackAcrossAChoiceThatCanBeTakenAgainAndForwardAlongTheLinesSeen)
{
    Start();
    PastTheTitleCard();
    ReadingSnapshot atFirstLine = *Screen()->CurrentSnapshot();
    Tap();
    WaitForText("どちらへ行く？");
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    ChoiceButton(1)->NotifyClick();
    WaitForText("川へ行こう。");
    // The choice taken is in the backlog, after the question.
    const auto& rows = BacklogSceneManager::CurrentBacklog(world);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 2].Text, "→ 川へ");
    EXPECT_EQ(rows.back().Text, "川へ行こう。");

    // Back twice (Backspace, Left): the first line, its stage and backlog.
    Press(SDLK_BACKSPACE);
    WaitForText("どちらへ行く？");
    Press(SDLK_LEFT);
    WaitForText("こんばんは。");
    EXPECT_EQ(*Screen()->CurrentSnapshot(), atFirstLine);
    EXPECT_EQ(BacklogSceneManager::CurrentBacklog(world).size(), 1u);
    // Forward along the lines seen: the question, then the line the choice led to.
    Press(SDLK_RIGHT);
    WaitForText("どちらへ行く？");
    Press(SDLK_RIGHT);
    WaitForText("川へ行こう。");
    Press(SDLK_RIGHT);  // nothing further was seen
    driver.Step(3);
    EXPECT_EQ(ShownText(), "川へ行こう。");

    // Back to the question: the choice is offered again, and the other way taken.
    Press(SDLK_BACKSPACE);
    WaitForText("どちらへ行く？");
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    ASSERT_TRUE(world.FindObjectOfType<SelectView>()->IsSelecting());
    ChoiceButton(0)->NotifyClick();
    WaitForText("社へ行こう。");
    EXPECT_EQ(BacklogSceneManager::CurrentBacklog(world).back().Text, "社へ行こう。");
    // The lines after the old choice are gone from the way forward.
    Press(SDLK_RIGHT);
    driver.Step(3);
    EXPECT_EQ(ShownText(), "社へ行こう。");

    // A line of the backlog tapped: asked first, then back there. The line
    // on screen and the choice's mark are no places to go back to.
    Display()->backlogButton->NotifyClick();
    driver.RunUntil([&] { return world.FindObjectOfType<BacklogSceneManager>() != nullptr; }, 2);
    driver.Advance(0.5);
    auto* dialog = world.FindObjectOfType<BacklogSceneManager>();
    ASSERT_NE(dialog, nullptr);
    const auto& items = BacklogSceneManager::CurrentBacklog(world);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].Text, "→ 社へ");
    EXPECT_FALSE(Screen()->HistoryIndexOfBacklogItem(2));
    EXPECT_FALSE(Screen()->HistoryIndexOfBacklogItem(3));
    dialog->TapItem(3);
    EXPECT_EQ(dialog->Question(), "");
    dialog->TapItem(0);
    EXPECT_EQ(dialog->Question(), "この行まで戻りますか？");
    dialog->Answer(false);  // no: nothing happens
    driver.Step(2);
    EXPECT_EQ(ShownText(), "社へ行こう。");
    dialog->TapItem(0);
    dialog->Answer(true);
    WaitForText("こんばんは。");
    driver.RunUntil([&] { return !Loaded("BacklogDialog"); }, 3);
    EXPECT_FALSE(Loaded("BacklogDialog"));
}

TEST_F(NovelScreenTest, ASlotSavedBeforeAChoiceLoadsTheChoiceAgainWithTheStoresAsTheyWere)
{
    Start();
    // Saved while the title card is up: a load plays line 0 again, card and all.
    driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
    ASSERT_TRUE(Screen()->SaveToSlot(1));
    driver.Advance(1);
    world.FindObjectOfType<ChapterDialogSceneManager>()->background->NotifyClick();
    WaitForText("こんばんは。");
    Tap();
    WaitForText("どちらへ行く？");
    // Saved in slot 3 through the save screen (F2); the slot was empty, so no question.
    Press(SDLK_F2);
    SaveLoadPanel* panel = world.FindObjectOfType<SaveLoadPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMode(), SaveLoadPanel::Mode::Save);
    panel->SlotButton(2)->NotifyClick();
    EXPECT_TRUE(panel->Question().empty());
    driver.Step(2);
    EXPECT_EQ(world.FindObjectOfType<SaveLoadPanel>(), nullptr);
    EXPECT_EQ(Screen()->Note(), "No.3 にセーブしました");
    ReadingSnapshot saved = *Screen()->CurrentSnapshot();

    // Read on past the choice, into the next chapter, skipping.
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    ChoiceButton(1)->NotifyClick();
    WaitForText("川へ行こう。");
    Tap();
    WaitForText("霧が晴れていく。");
    Tap();
    WaitForText("第一章の0行目。");
    SetSkipStopsAtUnread(false);
    Display()->skipButton->NotifyClick();
    driver.Step(5);
    EXPECT_EQ(EncryptedPreferences::GetInt("WentOut"), 1);

    // F3, slot 3: asked first, then the question again with the stores of then.
    Press(SDLK_F3);
    panel = world.FindObjectOfType<SaveLoadPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->SlotTexts()[2].find("どちらへ行く？"), std::string::npos) << panel->SlotTexts()[2];
    EXPECT_NE(panel->SlotTexts()[0].find("No.1"), std::string::npos);
    EXPECT_NE(panel->SlotTexts()[1].find("空き"), std::string::npos);
    panel->SlotButton(2)->NotifyClick();
    EXPECT_NE(panel->Question().find("No.3 を読み込みますか？"), std::string::npos);
    panel->Answer(true);
    WaitForText("どちらへ行く？");
    EXPECT_EQ(*Screen()->CurrentSnapshot(), saved);
    EXPECT_FALSE(EncryptedPreferences::HasKey("WentOut"));
    EXPECT_EQ(Screen()->CurrentChapter(), "NovelData/Chapter0");
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    ASSERT_TRUE(world.FindObjectOfType<SelectView>()->IsSelecting());  // the choice is offered again
    ChoiceButton(0)->NotifyClick();
    WaitForText("社へ行こう。");

    // The quick save (Q) and load (L), each with its note.
    Press(SDLK_q);
    EXPECT_EQ(Screen()->Note(), "クイックセーブしました");
    Tap();
    WaitForText("霧が晴れていく。");
    Press(SDLK_l);
    EXPECT_EQ(Screen()->Note(), "クイックロードしました");
    WaitForText("社へ行こう。");
    driver.Advance(SaveLoadPanel::SlotsPerPage);  // the note goes by itself
    EXPECT_EQ(Screen()->Note(), "");

    // The slot saved during the title card: the card comes up again, nothing stuck.
    ASSERT_TRUE(Screen()->LoadSlot(1));
    PastTheTitleCard();
    EXPECT_EQ(DialogsOpen(), 0);
}

TEST_F(NovelScreenTest, ALoadDuringAFadeAChoiceAutoOrSkipRestoresACleanLine)
{
    Start();
    PastTheTitleCard();
    ASSERT_TRUE(Screen()->SaveToSlot(2));
    ReadingSnapshot saved = *Screen()->CurrentSnapshot();
    auto loadAndCheck = [&](const char* moment) {
        SCOPED_TRACE(moment);
        ASSERT_TRUE(Screen()->LoadSlot(2));
        WaitForText("こんばんは。");
        EXPECT_EQ(*Screen()->CurrentSnapshot(), saved);
        EXPECT_FALSE(world.FindObjectOfType<SelectView>()->IsSelecting());
        driver.Advance(1);
        EXPECT_EQ(ShownText(), "こんばんは。");  // auto and skip are off: it waits for a tap
    };
    // A choice on screen.
    Tap();
    WaitForText("どちらへ行く？");
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    loadAndCheck("a choice");
    // Auto on, a line typing.
    Display()->autoButton->NotifyClick();
    driver.Step(2);
    loadAndCheck("auto");
    // Skip on.
    SetSkipStopsAtUnread(false);
    Display()->skipButton->NotifyClick();
    driver.Step(1);
    loadAndCheck("skip");
    // The chapter's title card and its fade in, on the next run of line 0.
    Screen()->MoveToChapter("NovelData/Chapter0");
    driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
    driver.Step(3);
    loadAndCheck("the title card fading in");
    EXPECT_EQ(DialogsOpen(), 0);
}

TEST_F(NovelScreenTest, ADamagedOrNewerSlotIsRefusedWithANoteAndTheStoryGoesOn)
{
    Start();
    PastTheTitleCard();
    std::string newer = ToJson(*Screen()->CurrentSnapshot());
    newer.replace(newer.find("\"version\":1"), 11, "\"version\":7");
    JsonClient::Save(SaveSlots::SlotKey(5), ProgressRecord{newer, "2031/01/01 00:00", ""}, true);
    EXPECT_FALSE(Screen()->LoadSlot(5));
    EXPECT_EQ(Screen()->Note(), "セーブデータが壊れているため読み込めません");
    EXPECT_TRUE(LogStartsWith("Load : SaveSlot05 does not load: the snapshot is of version 7"));
    EXPECT_FALSE(Screen()->LoadSlot(6));
    EXPECT_EQ(Screen()->Note(), "セーブデータがありません");
    // On the load screen it shows as damaged and says why when tapped.
    SaveLoadPanel* panel = Screen()->OpenSaveScreen(SaveLoadPanel::Mode::Load);
    EXPECT_NE(panel->SlotTexts()[4].find("壊れたデータ"), std::string::npos);
    panel->Pick(5);
    EXPECT_NE(panel->Question().find("壊れているため読み込めません"), std::string::npos);
    panel->Answer(false);
    panel->Close();
    driver.Step(2);
    Tap();
    WaitForText("どちらへ行く？");  // the story went on
}

TEST_F(NovelScreenTest, ThirtyRestartsFromTheMiddleOfAChapterLeaveNothingBehind)
{
    Start();
    std::size_t objects = 0;
    for (int restart = 0; restart < 30; ++restart) {
        driver.RunUntil([&] { return world.FindObjectOfType<ChapterDialogSceneManager>() != nullptr; }, 3);
        switch (restart % 3) {
        case 0:  // the title card fading in, the line handler waiting on it
            driver.Advance(0.3);
            break;
        case 1:  // a line typing, its portrait fading in, the backlog dialog opening over it
            driver.Advance(1);
            world.FindObjectOfType<ChapterDialogSceneManager>()->background->NotifyClick();
            driver.RunUntil([&] { return ShownText() == "こんばんは。"; }, 3);
            Display()->backlogButton->NotifyClick();
            driver.Step(2);
            break;
        case 2:  // the choice sliding in
            driver.Advance(1);
            world.FindObjectOfType<ChapterDialogSceneManager>()->background->NotifyClick();
            WaitForText("こんばんは。");
            Tap();
            WaitForText("どちらへ行く？");
            Tap();
            driver.Step(5);
            break;
        }
        // The old screen's lifetime ends with the restart (a new one may reuse its address).
        engine::CancellationToken gone = Screen()->GetLifetime().Token();
        world.LoadSceneAsync("GameRebooter", engine::LoadMode::Single);
        driver.RunUntil([&] { return gone.IsCancellationRequested() && Screen() != nullptr && Loaded("ChapterDialog"); }, 5);
        EXPECT_FALSE(Loaded("BacklogDialog")) << restart;
        EXPECT_TRUE(BacklogSceneManager::CurrentBacklog(world).empty()) << restart;
        Shorten();
        if (restart == 2) {
            objects = world.ObjectCount();
        }
    }
    driver.Step(3);
    EXPECT_LE(world.ObjectCount(), objects + 5);
    for (const auto& line : log.Lines()) EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
}

TEST_F(NovelScreenTest, ADevelopmentStartOnLineNStartsOnlyItsFirstChapterThere)
{
    Start("NovelData/Dev", 5);
    WaitForText("五");
    Tap();
    WaitForText("次の零");
}

TEST_F(NovelScreenTest, TheBackKeyOpensNoMenuWhileTheInterstitialCurtainCoversTheStory)
{
    Start("NovelData/Dev", 0);
    WaitForText("零");
    auto* curtain = world.FindObjectOfType<InterstitialView>();
    ASSERT_NE(curtain, nullptr);
    engine::Task<> play = curtain->Play();
    driver.Advance(1.5);
    ASSERT_TRUE(curtain->interstitialCanvas->ActiveSelf());
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        input.KeyDown(key);
        driver.Step();
        input.KeyUp(key);
        driver.Step();
    }
    EXPECT_EQ(menusOpened, 0);
    driver.RunUntilDone(play);
    EXPECT_FALSE(curtain->interstitialCanvas->ActiveSelf());
    // The curtain gone, the key opens the menu again.
    input.KeyDown(SDLK_ESCAPE);
    driver.Step();
    input.KeyUp(SDLK_ESCAPE);
    driver.Step();
    EXPECT_EQ(menusOpened, 1);
}

// A line read on while the portrait still fades keeps the portrait as the
// fade leaves it, so a save there loads with the portrait settled, not
// stuck half faded.
TEST_F(NovelScreenTest, ALineReadOnDuringAPortraitFadeKeepsThePortraitAsTheFadeEnds)
{
    Start("NovelData/Fade", 0);
    WaitForText("一");
    Tap();
    WaitForText("二");
    auto* portrait = world.FindObjectOfType<CharacterView>();
    ASSERT_LT(portrait->character->GetColor().A, 0.9f) << "the fade in still runs";
    EXPECT_FLOAT_EQ(Screen()->CurrentSnapshot()->Stage.PortraitAlpha, 1);
    ASSERT_TRUE(Screen()->SaveToSlot(7));
    driver.Advance(2);
    Tap();
    WaitForText("三");
    Tap();
    WaitForText("四");
    EXPECT_FLOAT_EQ(Screen()->CurrentSnapshot()->Stage.PortraitAlpha, 0) << "faded out";
    ASSERT_TRUE(Screen()->LoadSlot(7));
    WaitForText("二");
    driver.Advance(3);
    EXPECT_FLOAT_EQ(world.FindObjectOfType<CharacterView>()->character->GetColor().A, 1);
}

// V reads the story aloud: the line on screen at once, each line once as it
// shows, the speaker first; a tap cuts the speech short; auto mode waits
// for the line to be said; and V again stops it, kept across screens.
TEST_F(NovelScreenTest, SelfVoicingReadsEachLineOnceATapStopsItAndAutoWaitsForIt)
{
    Start();
    PastTheTitleCard();
    Press(SDLK_v);
    EXPECT_EQ(Screen()->Note(), "読み上げ：オン");
    EXPECT_EQ(speech.Said, (std::vector<std::string>{"千景。こんばんは。"}));
    Tap();
    EXPECT_EQ(speech.Cancels, 1) << "a tap cuts the line short";
    WaitForText("どちらへ行く？");
    EXPECT_EQ(speech.Said.back(), "どちらへ行く？") << "no speaker: the text alone";
    EXPECT_EQ(speech.Said.size(), 2u);
    EXPECT_EQ(EncryptedPreferences::GetInt(SelfVoicing::PreferenceKey), 1);

    // Auto mode: the line waits while it is still being said.
    Tap();
    driver.RunUntil([&] { return world.FindObjectOfType<SelectView>()->IsSelecting(); }, 2);
    ChoiceButton(0)->NotifyClick();
    WaitForText("社へ行こう。");
    Display()->autoButton->NotifyClick();  // goes on at once, as always
    WaitForText("霧が晴れていく。");
    driver.Advance(3);
    EXPECT_EQ(ShownText(), "霧が晴れていく。") << "still being said";
    speech.Finish();
    driver.RunUntil([&] { return Screen() == nullptr || Screen()->CurrentChapter() != "NovelData/Chapter0"; }, 3);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Screen()->CurrentChapter(), "NovelData/Chapter1") << "auto went on once the line was said";

    Press(SDLK_v);
    EXPECT_EQ(Screen()->Note(), "読み上げ：オフ");
    EXPECT_EQ(EncryptedPreferences::GetInt(SelfVoicing::PreferenceKey), 0);
}

// A save while the interstitial curtain covers the story holds the line
// under it, and a load then waits for the curtain to go before the line
// comes back: neither leaves the curtain or the story stuck.
TEST_F(NovelScreenTest, ASaveOrLoadUnderTheInterstitialCurtainRestoresTheLineUnderIt)
{
    Start("NovelData/Dev", 0);
    WaitForText("零");
    ReadingSnapshot under = *Screen()->CurrentSnapshot();
    ASSERT_TRUE(Screen()->SaveToSlot(3));
    auto* curtain = world.FindObjectOfType<InterstitialView>();
    ASSERT_NE(curtain, nullptr);
    engine::Task<> play = curtain->Play();
    driver.Advance(1.5);
    ASSERT_TRUE(curtain->interstitialCanvas->ActiveSelf());
    ASSERT_TRUE(Screen()->SaveToSlot(4));
    ASSERT_TRUE(Screen()->LoadSlot(3));
    driver.RunUntilDone(play);
    EXPECT_FALSE(curtain->interstitialCanvas->ActiveSelf());
    WaitForText("零");
    EXPECT_EQ(*Screen()->CurrentSnapshot(), under);
    Screen()->FlushProgress();
    SaveSlots::SlotInfo saved = SaveSlots::ReadSlot(4);
    ASSERT_EQ(saved.State, SaveSlots::SlotState::Saved);
    EXPECT_EQ(*saved.Snapshot, under);
    Tap();
    driver.RunUntil([&] { return ShownText() != "零"; }, 3);  // the story goes on from it
    EXPECT_EQ(DialogsOpen(), 0);
}

TEST_F(NovelScreenTest, EveryEndingGoesBackToTheTitleInsteadOfABlackScreen)
{
    struct Case {
        const char* Chapter;
        int Id;
        const char* Log;
    };
    for (Case c : {Case{"NovelData/Next", 5, "ChapterPlayer : NovelData/Next ended without a jump"},
                   Case{"NovelData/Missing", 0, "ChapterPlayer : "},
                   Case{"NovelData/Unclosed", 0,
                        "ChapterPlayer : NovelData/Unclosed:3: the method call \"ChapterGoto(\" has no closing bracket"},
                   Case{"NovelData/Nowhere", 5,
                        "ChapterPlayer : Script error: NovelData/Nowhere line 5, ChapterGoto: there is no chapter "
                        "\"NovelData/NoSuchChapter\""},
                   Case{"NovelData/Chapter1", 12, nullptr}}) {
        log.Clear();
        Start(c.Chapter, c.Id);
        ASSERT_NE(Screen(), nullptr) << c.Chapter;
        engine::CancellationToken gone = Screen()->GetLifetime().Token();
        if (c.Id != 0) {
            WaitForText(ShownText());
            Tap();
        }
        // The restart brings the start-up again, and with it a new novel screen.
        driver.RunUntil([&] { return gone.IsCancellationRequested() && Screen() != nullptr; }, 5);
        if (c.Log != nullptr) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.Log) || LogStartsWith(c.Log)) << c.Chapter;
        }
        EXPECT_FALSE(EncryptedPreferences::HasKey("NovelData/NoSuchChapter")) << "never marked as reached";
        world.LoadSceneAsync("Empty", engine::LoadMode::Single);
        driver.Step(2);
    }
}

// F5 for writers: the chapter is read again and played from the line on
// screen with the store kept; a file that no longer reads is shown and
// logged, and the version already read plays on.
TEST_F(NovelScreenTest, F5PlaysTheEditedChapterFromTheCurrentLineAndABrokenEditKeepsTheOldOne)
{
    Start();
    PastTheTitleCard();
    EncryptedPreferences::SetInt("Kept", 1);
    std::filesystem::path file = folder.Path() / "resources" / "NovelData" / "Chapter0.csv";
    std::string edited = std::string(Header) +
                         "0,Disable,Disable,,Backgrounds/Night,BGM/Night,,ChapterStart(序章:霧の駅)\n"
                         "1,千景,こんばんは、湊。,Characters/Chikage,,,,\n"
                         "2,,霧の中へ。,,,,,GotoTitle()\n";
    Write(file, edited);
    input.KeyDown(SDLK_F5);
    input.KeyUp(SDLK_F5);
    WaitForText("こんばんは、湊。");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Reload : NovelData/Chapter0 from line ID 1"));
    EXPECT_EQ(EncryptedPreferences::GetInt("Kept"), 1);
    EXPECT_EQ(Screen()->CurrentChapter(), "NovelData/Chapter0");
    EXPECT_FALSE(Screen()->reloadMessage->Object().ActiveInHierarchy());

    Write(file, std::string(Header) + "0,Disable,Disable,,,,,\n1,broken\n");
    input.KeyDown(SDLK_F5);
    input.KeyUp(SDLK_F5);
    driver.Step(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Reload : NovelData/Chapter0:3: the row has 2 cells but the header names 8 columns"));
    EXPECT_TRUE(Screen()->reloadMessage->Object().ActiveInHierarchy());
    EXPECT_NE(Screen()->reloadMessage->Text().find("NovelData/Chapter0:3"), std::string::npos);
    EXPECT_EQ(ShownText(), "こんばんは、湊。");
    Tap();
    WaitForText("霧の中へ。");  // the version read before plays on

    Write(file, edited);
    input.KeyDown(SDLK_F5);
    WaitForText("霧の中へ。");
    EXPECT_FALSE(Screen()->reloadMessage->Object().ActiveInHierarchy());
}

// F5 plays the line on screen again, its methods included, on the stage as
// it was when that line began: what earlier lines put up stays (the
// portrait, an item picture), and a line that puts a picture up or takes it
// down does so once.
TEST_F(NovelScreenTest, F5PlaysTheLineOnScreenAgainOnTheStageItBeganWith)
{
    Write(folder.Path() / "resources" / "NovelData" / "Chapter0.csv",
          std::string(Header) +
              "0,千景,古い硬貨だ。,Characters/Chikage,,,,ItemDisplay(Items/Coin)\n"
              "1,千景,しまっておこう。,,,,,\n"
              "2,,財布にしまった。,,,,,ItemUnDisplay\n"
              "3,,おしまい。,,,,,\n"
              "4,,,,,,,GotoTitle()\n");
    Write(folder.Path() / "resources" / "Items" / "Coin.json", R"({"image": {"color": "#c08040"}})");
    struct Case {
        const char* ReloadAt;  // the text on screen when F5 comes
        std::size_t Pictures;  // item pictures on show after the line played again
    };
    const char* texts[] = {"古い硬貨だ。", "しまっておこう。", "財布にしまった。", "おしまい。"};
    for (Case c : {Case{"古い硬貨だ。", 1}, Case{"しまっておこう。", 1}, Case{"財布にしまった。", 0}}) {
        log.Clear();
        Start();
        auto* items = world.FindObjectOfType<ItemDisplay>();
        auto* portrait = world.FindObjectOfType<CharacterView>();
        ASSERT_NE(items, nullptr);
        for (const char* text : texts) {
            WaitForText(text);
            if (std::string_view(text) == c.ReloadAt) {
                input.KeyDown(SDLK_F5);
                input.KeyUp(SDLK_F5);
                driver.Step();
                ASSERT_TRUE(LogStartsWith("Reload : NovelData/Chapter0 from line ID")) << c.ReloadAt;
                WaitForText(text);
                EXPECT_EQ(items->itemDisplayParent->Children().size(), c.Pictures) << c.ReloadAt;
                EXPECT_TRUE(portrait->IsDisplay()) << "千景 stays on stage: " << c.ReloadAt;
            }
            Tap();
        }
        driver.Step(3);
        EXPECT_FALSE(LogStartsWith("Script error")) << c.ReloadAt;
        EXPECT_TRUE(items->itemDisplayParent->Children().empty()) << "ItemUnDisplay took the coin: " << c.ReloadAt;
        world.LoadSceneAsync("Empty", engine::LoadMode::Single);
        driver.Step(2);
    }
}

}  // namespace
}  // namespace oboro

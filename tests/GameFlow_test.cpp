// Scenario tests of the whole game, headless: the real start-up, title,
// menu, chapter select and dialogs, driven as a player would, with a
// stand-in for the novel screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GameHarness.h"
#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "backlog_dialog/BacklogSceneManager.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiRenderer.h"
#include "novel/NovelSceneManager.h"
#include "novel/ProgressStore.h"
#include "novel/view/SelectView.h"
#include "title/TitleSceneManager.h"
#include "utils/GameSettings.h"
#include "utils/ChapterMoveButton.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/DialogStack.h"
#include "utils/EncryptedPreferences.h"
#include "utils/MenuButtons.h"
#include "utils/ItemListPanel.h"
#include "utils/ItemManager.h"
#include "utils/MenuSceneManager.h"
#include "utils/SaveCatalogue.h"
#include "utils/StoredFilesNotice.h"

namespace oboro::testing {
namespace {

// The chapter's title card goes on a tap in the middle of the screen.
void DismissTitleCard(GameHarness& game)
{
    // The card's scene being loaded does not mean the card is up yet, so 1.5 seconds pass before
    // the tap. On return the scene is gone, and the caller can act on what lay under it.
    game.RunUntil([&] { return game.IsLoaded("ChapterDialog"); });
    game.Advance(1.5);
    // Pointer positions are not window pixels: in the harness's 540x960 window this point would be
    // a corner, while in a space of 1080 by 1920 it is the middle.
    game.App().Input().PointerDown({540, 960});
    game.App().Input().PointerUp({540, 960});
    game.RunUntil([&] { return !game.IsLoaded("ChapterDialog"); }, 5);
}

// Esc on the novel screen, and the menu shown.
void OpenMenuWithEsc(GameHarness& game)
{
    game.PressKey(SDLK_ESCAPE);
    // Find gives null until the menu's scene has loaded, hence the null test first. The manager
    // exists before the menu is fully shown, so the wait also asks for full opacity.
    game.RunUntil([&] {
        auto* menu = game.Find<MenuSceneManager>();
        return menu != nullptr && menu->canvasGroup->Alpha() >= 1;
    });
}

// Taps the text (once a frame) until a line with at least ID `id` of the
// chapter on screen shows.
void ReadTo(GameHarness& game, int id)
{
    game.RunUntil([&] {
        auto* novel = game.Find<NovelSceneManager>();
        if (novel != nullptr && novel->CurrentSnapshot() && novel->CurrentSnapshot()->LineID >= id) {
            return true;
        }
        game.App().Input().PointerDown({540, 960});
        game.App().Input().PointerUp({540, 960});
        return false;
    }, 120);
}

// From the title, "つづきから" (or "はじめから"), and waits until the novel
// screen shows a line.
NovelSceneManager& StartFromTitle(GameHarness& game, std::string_view caption)
{
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    EXPECT_EQ(game.Find<TitleSceneManager>()->gameStartText->Text(), caption);
    game.Tap("Title", "Title/Start");
    game.RunUntil([&] {
        auto* novel = game.Find<NovelSceneManager>();
        return novel != nullptr && novel->CurrentSnapshot() && !game.IsLoaded("SimpleFade") && !game.IsLoaded("Title");
    });
    return *game.Find<NovelSceneManager>();
}

// SetUp builds the program but does not start it, so a test can still put preferences in place
// before OpenTitle lets the title read them. The waits below build on each other: a title first,
// then the novel or the menu, then the chapter select.
class GameFlowTest : public ::testing::Test {
protected:
    void SetUp() override { game = std::make_unique<GameHarness>(data.Path()); }

    // Starts the program and waits for the title to take taps.
    void OpenTitle()
    {
        game->Start();
        WaitForTitle();
    }
    void WaitForTitle()
    {
        // The start caption is the sign that the title is ready. The manager can be found while
        // its caption is still empty, so finding it is not enough.
        game->RunUntil([&] {
            auto* title = game->Find<TitleSceneManager>();
            return title != nullptr && title->gameStartText != nullptr && !title->gameStartText->Text().empty();
        });
    }
    // Dereferences without a check, so it may be called only while a title is loaded, that is
    // after WaitForTitle. Tests ask anew each time instead of keeping the reference, because going
    // back to the title loads the scene again.
    TitleSceneManager& Title() { return *game->Find<TitleSceneManager>(); }
    void WaitForNovel()
    {
        game->RunUntil([] { return !StandInNovel::Opened.empty(); });
    }
    // Opens the menu over the stand-in novel and waits until it is shown.
    void OpenMenuOverNovel()
    {
        game->Find<StandInNovel>()->OpenMenu().Forget();
        WaitForMenu();
    }
    void WaitForMenu()
    {
        game->RunUntil([&] {
            auto* menu = game->Find<MenuSceneManager>();
            return menu != nullptr && menu->canvasGroup->Alpha() >= 1;
        });
    }
    void WaitForChapterSelect()
    {
        // The same rule as for the menu: the dialog must be found and fully opaque before its
        // buttons are tapped.
        game->RunUntil([&] {
            auto* dialog = game->Find<ChapterSelectSceneManager>();
            return dialog != nullptr && dialog->canvasGroup->Alpha() >= 1;
        });
    }
    // Gives null in two cases: no button carries the path, or the one that does is not a
    // ChapterMoveDialogButton. The dialog itself must be open, because its manager is used
    // unchecked.
    ChapterMoveDialogButton* ChapterButton(const std::string& path)
    {
        for (ChapterMoveButton* button : game->Find<ChapterSelectSceneManager>()->moveButtons) {
            if (button->chapterPath == path) {
                return dynamic_cast<ChapterMoveDialogButton*>(button);
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the game goes first, while its data folder and
    // the log capture still exist.
    engine::TemporaryFolder data;
    engine::LogCapture log;
    std::unique_ptr<GameHarness> game;
};

TEST_F(GameFlowTest, AFreshStartShowsTheTitleAndANewGameOpensTheFirstChapter)
{
    OpenTitle();
    // The data folder is new and holds no chapter, which gives the caption for a new game; with a
    // stored chapter it is the one for continuing.
    EXPECT_EQ(Title().gameStartText->Text(), "はじめから");
    ASSERT_TRUE(game->App().Audio().Music().has_value());
    EXPECT_EQ(game->App().Audio().Music()->Key, "BGM/Tumugumono");

    game->Tap("Title", "Title/Start");
    EXPECT_TRUE(game->EffectPlaying("SE/Suzuwonarasu"));
    EXPECT_TRUE(Title().HasEnded());
    // Taps on the title during the hand-over do nothing.
    game->Step(2);
    game->Tap("Title", "Title/Menu");
    // The frames give a menu time to appear if the tap had been taken; a check straight after the
    // tap would prove little.
    game->Step(3);
    EXPECT_FALSE(game->IsLoaded("Menu"));

    WaitForNovel();
    ASSERT_EQ(StandInNovel::Opened.size(), 1u);
    EXPECT_EQ(StandInNovel::Opened[0].ChapterPath, "NovelData/Chapter0");
    EXPECT_FALSE(EncryptedPreferences::HasKey("Chapter")) << "the start button stores nothing";
    game->RunUntil([&] { return !game->IsLoaded("Title"); });
    // The fade of the music goes on after the title's scene is gone, so the test lets it run out
    // before it asks for the music.
    game->Advance(1.2);
    EXPECT_FALSE(game->App().Audio().Music().has_value()) << "the title music faded out and stopped";
}

TEST_F(GameFlowTest, ARememberedChapterContinuesWithEnterAndAMissingOneFallsBack)
{
    // Stored is the chapter kept from an earlier run, Opened the one the novel must get, and
    // Warned whether the log must name the stored one.
    struct Case {
        const char* Stored;
        const char* Opened;
        bool Warned;
    };
    // Chapter3 exists and is opened as stored. Chapter99 does not: the novel gets Chapter0 and a
    // warning names Chapter99. The caption is the one for continuing in both rounds, so it depends
    // on a chapter being stored, not on its being there.
    for (Case c : {Case{"NovelData/Chapter3", "NovelData/Chapter3", false},
                   Case{"NovelData/Chapter99", "NovelData/Chapter0", true}}) {
        // The old program must be gone before the next is built. A plain assignment would
        // construct the new one first, and two programs would then share the static preferences
        // and dialog stack.
        game.reset();
        StandInNovel::Opened.clear();
        game = std::make_unique<GameHarness>(data.Path());
        // Written after the program is built and before the title reads it. Both rounds use the
        // same data folder, so the second value replaces the first.
        EncryptedPreferences::SetString("Chapter", c.Stored);
        // Clears what was logged so far, so that a warning found below belongs to this round.
        log.Clear();
        OpenTitle();
        EXPECT_EQ(Title().gameStartText->Text(), "つづきから") << c.Stored;
        game->PressKey(SDLK_RETURN);
        WaitForNovel();
        EXPECT_EQ(StandInNovel::Opened.at(0).ChapterPath, c.Opened) << c.Stored;
        // Comparing the two truth values checks both ways: the warning must be there for the
        // missing chapter and must be absent for the existing one.
        EXPECT_EQ(GameHarness::Logged(log, engine::LogLevel::Warning, c.Stored), c.Warned) << c.Stored;
    }
}

TEST_F(GameFlowTest, ChapterSelectFromTheTitleLocksUnreachedChaptersAndStoresThePick)
{
    EncryptedPreferences::SetInt("NovelData/Chapter2", 1);
    OpenTitle();
    game->Tap("Title", "Title/ChapterSelect");
    // A second tap while the dialog loads opens nothing more.
    game->Tap("Title", "Title/ChapterSelect");
    WaitForChapterSelect();
    EXPECT_EQ(game->Dialogs().Count(), 1u);
    EXPECT_FALSE(Title().postProcessingVolume->ActiveSelf()) << "post-processing is off under a dialog";

    ASSERT_NE(ChapterButton("NovelData/Chapter0"), nullptr);
    EXPECT_EQ(game->Find<ChapterSelectSceneManager>()->moveButtons.size(), 14u);
    EXPECT_FALSE(ChapterButton("NovelData/Chapter0")->IsLocked()) << "the first chapter is always open";
    EXPECT_FALSE(ChapterButton("NovelData/Chapter2")->IsLocked());
    EXPECT_TRUE(ChapterButton("NovelData/Chapter1")->IsLocked());
    EXPECT_EQ(ChapterButton("NovelData/Chapter1")->Object().GetComponentInChildren<engine::RichTextLabel>(true)->Text(),
              "???");
    EXPECT_EQ(ChapterButton("NovelData/Chapter2")->Object().GetComponentInChildren<engine::RichTextLabel>(true)->Text(),
              "第二章　朧灯祭") << "a reached chapter keeps its caption";
    EXPECT_TRUE(ChapterButton("NovelData/Chapter10")->IsLocked());

    // A locked chapter does nothing; a reached one ends the title with it.
    game->Tap(ChapterButton("NovelData/Chapter1")->Object());
    game->Step();
    EXPECT_FALSE(Title().HasEnded());
    game->Tap(ChapterButton("NovelData/Chapter2")->Object());
    EXPECT_TRUE(Title().HasEnded());
    EXPECT_EQ(EncryptedPreferences::GetString("Chapter", ""), "NovelData/Chapter2");
    game->RunUntil([&] { return !game->IsLoaded("ChapterSelectDialog"); });
    WaitForNovel();
    EXPECT_EQ(StandInNovel::Opened.at(0).ChapterPath, "NovelData/Chapter2");
}

TEST_F(GameFlowTest, EscOpensTheMenuOnTheTitleAndClosesTheTopDialogOnly)
{
    OpenTitle();
    game->PressKey(SDLK_ESCAPE);
    WaitForMenu();
    game->Tap("Menu", "Menu/Panel/ChapterSelect");
    WaitForChapterSelect();
    EXPECT_EQ(game->Dialogs().Count(), 2u);

    game->PressKey(SDLK_ESCAPE);
    game->Step();
    EXPECT_TRUE(game->EffectPlaying("SE/ClickNo"));
    game->RunUntil([&] { return !game->IsLoaded("ChapterSelectDialog"); });
    EXPECT_TRUE(game->IsLoaded("Menu")) << "one Esc closes one dialog";
    EXPECT_FALSE(Title().postProcessingVolume->ActiveSelf());

    game->PressKey(SDLK_ESCAPE);
    game->RunUntil([&] { return !game->IsLoaded("Menu"); });
    EXPECT_TRUE(Title().postProcessingVolume->ActiveSelf()) << "back on when the menu closed";
    EXPECT_TRUE(game->Dialogs().IsEmpty());
    EXPECT_FALSE(Title().HasEnded());
}

TEST_F(GameFlowTest, EveryDialogClosesWithEnterSpaceOrEscAndItsListScrollsWithTheKeys)
{
    OpenTitle();
    auto openMenu = [&] {
        game->Tap("Title", "Title/Menu");
        WaitForMenu();
    };
    auto panel = [&](const char* name) { return game->Object("Menu", std::string("Menu/") + name + "Dialog"); };
    auto openPanel = [&](const char* name) {
        openMenu();
        game->Tap("Menu", std::string("Menu/Panel/") + name);
        game->Step(2);
    };
    struct Dialog {
        const char* Name;
        std::function<void()> Open;
        std::function<bool()> IsOpen;
        // The list the keys scroll, if any; the menu under a panel stays.
        std::function<engine::ScrollView*()> List;
        bool OverTheMenu = false;
    };
    const Dialog dialogs[] = {
        {"menu", openMenu, [&] { return game->IsLoaded("Menu"); }, nullptr},
        {"chapter select",
         [&] {
             game->Tap("Title", "Title/ChapterSelect");
             WaitForChapterSelect();
         },
         [&] { return game->IsLoaded("ChapterSelectDialog"); },
         [&] { return game->Find<ChapterSelectSceneManager>()->Object().GetComponentInChildren<engine::ScrollView>(); }},
        {"ad removal",
         [&] {
             game->Tap("Title", "Title/AdDelete");
             game->RunUntil([&] { return game->IsLoaded("AdDeleteDialog"); });
             game->Step(30);
         },
         [&] { return game->IsLoaded("AdDeleteDialog"); }, nullptr},
        {"credits", [&] { openPanel("Credit"); }, [&] { return panel("Credit")->ActiveSelf(); },
         [&] { return panel("Credit")->GetComponentInChildren<engine::ScrollView>(); }, true},
        {"item list", [&] { openPanel("ItemList"); }, [&] { return panel("ItemList")->ActiveSelf(); },
         [&] { return panel("ItemList")->GetComponentInChildren<engine::ScrollView>(); }, true},
    };
    for (const Dialog& dialog : dialogs) {
        for (SDL_Keycode key : {SDLK_RETURN, SDLK_SPACE, SDLK_ESCAPE}) {
            SCOPED_TRACE(std::string(dialog.Name) + ", key " + SDL_GetKeyName(key));
            dialog.Open();
            ASSERT_TRUE(dialog.IsOpen());
            if (dialog.List) {
                engine::ScrollView* list = dialog.List();
                ASSERT_NE(list, nullptr);
                list->ScrollTo(0);
                game->PressKey(SDLK_PAGEDOWN);
                game->Step(2);
                EXPECT_FLOAT_EQ(list->ScrollPosition(), std::min(list->MaxScroll(), 0.8f * 1240));
                game->PressKey(SDLK_END);
                game->Step(2);
                EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll());
                game->PressKey(SDLK_UP);
                game->Step(2);
                EXPECT_FLOAT_EQ(list->ScrollPosition(), std::max(0.0f, list->MaxScroll() - list->WheelStep()));
                EXPECT_TRUE(dialog.IsOpen()) << "scrolling closes nothing";
            }
            game->PressKey(key);
            game->RunUntil([&] { return !dialog.IsOpen(); });
            EXPECT_FALSE(dialog.IsOpen());
            EXPECT_FALSE(Title().HasEnded()) << "the key went to the dialog, not to the title under it";
            if (dialog.OverTheMenu) {
                EXPECT_TRUE(game->IsLoaded("Menu")) << "one key closes one dialog";
                game->PressKey(SDLK_ESCAPE);
                game->RunUntil([&] { return !game->IsLoaded("Menu"); });
            }
            game->RunUntil([&] { return game->Dialogs().IsEmpty(); });
            ASSERT_TRUE(game->Dialogs().IsEmpty());
        }
    }
}

TEST_F(GameFlowTest, TitleToNovelToMenuToChapterSelectAndBackToTheTitle)
{
    EncryptedPreferences::SetInt("NovelData/Chapter1", 1);
    OpenTitle();
    game->Tap("Title", "Title/Start");
    WaitForNovel();
    game->RunUntil([&] { return !game->IsLoaded("SimpleFade"); });

    OpenMenuOverNovel();
    game->Tap("Menu", "Menu/Panel/ChapterSelect");
    WaitForChapterSelect();
    game->Tap(ChapterButton("NovelData/Chapter1")->Object());
    EXPECT_EQ(StandInNovel::Picked, std::vector<std::string>{"NovelData/Chapter1"});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "MenuSceneManager Cancelled"));
    game->RunUntil([&] { return !game->IsLoaded("Menu") && !game->IsLoaded("ChapterSelectDialog"); });

    OpenMenuOverNovel();
    game->Tap("Menu", "Menu/Panel/Title");
    game->RunUntil([&] { return game->Find<TitleSceneManager>() != nullptr && !game->IsLoaded("Novel"); });
    game->RunUntil([&] { return !Title().gameStartText->Text().empty(); });
    EXPECT_EQ(Title().gameStartText->Text(), "はじめから") << "the stand-in stored no chapter";
    EXPECT_TRUE(game->Dialogs().IsEmpty());
}

TEST_F(GameFlowTest, MenuButtonsOpenLinksMailShareAndMute)
{
    OpenTitle();
    game->Tap("Title", "Title/Menu");
    WaitForMenu();

    game->Tap("Menu", "Menu/Panel/Review");
    game->Tap("Menu", "Menu/Panel/PrivacyPolicy");
    const auto& links = game->Program().RecordedLinks()->Opened();
    // An ASSERT, because the next line reads the first entry and must not run on an empty list.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], std::string(ReviewButton::PATH));

    game->Tap("Menu", "Menu/Panel/BugReport");
    ASSERT_EQ(game->Program().RecordedMail()->Sent().size(), 1u);
    EXPECT_EQ(game->Program().RecordedMail()->Sent()[0].Subject, "【不具合報告】朧灯綺譚");
    EXPECT_NE(game->Program().RecordedMail()->Sent()[0].Body.find("\n\n「」\n\n"), std::string::npos);

    EXPECT_EQ(game->Text("Menu", "Menu/Panel/Mute"), "ミュート");
    game->Tap("Menu", "Menu/Panel/Mute");
    // The caption names what the next tap does, so it offers to end the muting while the sound is
    // off.
    EXPECT_EQ(game->Text("Menu", "Menu/Panel/Mute"), "ミュート解除");
    EXPECT_TRUE(game->App().Audio().IsMuted(engine::AudioGroup::Music));
    EXPECT_TRUE(game->App().Audio().IsMuted(engine::AudioGroup::Effects));
    game->Tap("Menu", "Menu/Panel/Mute");
    EXPECT_EQ(game->Text("Menu", "Menu/Panel/Mute"), "ミュート");
    EXPECT_FALSE(game->App().Audio().IsMuted(engine::AudioGroup::Music));

    // Two shares at once: each posts a picture that is there when it posts.
    game->Tap("Menu", "Menu/Panel/Tweet");
    game->Tap("Menu", "Menu/Panel/Tweet");
    // A share is posted some frames after its tap, so the test waits until both have arrived.
    game->RunUntil([&] { return game->Program().RecordedShares()->Posted().size() == 2; });
    for (const auto& share : game->Program().RecordedShares()->Posted()) {
        EXPECT_EQ(share.Service, "Twitter");
        EXPECT_EQ(share.ImageFile, data.Path() / "ScreenShot.png");
    }
    // Both shares use the same file, and it is still there after the second post: posting does not
    // remove the picture.
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "ScreenShot.png"));
}

TEST_F(GameFlowTest, PanelsOfTheMenuShowAndHide)
{
    // Set in the loop's last round and used after it, when the item list is the panel still open.
    engine::GameObject* items = nullptr;
    OpenTitle();
    game->Tap("Title", "Title/Menu");
    WaitForMenu();
    for (const char* name : {"Credit", "AboutStreaming", "ItemList"}) {
        // For "Credit" the button is Menu/Panel/Credit and the panel it shows is
        // Menu/CreditDialog.
        std::string panel = std::string("Menu/") + name + "Dialog";
        ASSERT_NE(game->Object("Menu", panel), nullptr) << panel;
        // The panels are part of the menu's scene from the start and are switched on and off, so a
        // closed one can be found but is inactive.
        EXPECT_FALSE(game->Object("Menu", panel)->ActiveSelf()) << panel;
        game->Tap("Menu", std::string("Menu/Panel/") + name);
        EXPECT_TRUE(game->Object("Menu", panel)->ActiveSelf()) << panel;
        game->Step(2);
        // The item list is left open on purpose of the Esc check below; the other two are closed
        // with their own button.
        if (std::string(name) == "ItemList") {
            items = game->Object("Menu", panel);
            break;
        }
        game->Tap("Menu", panel + "/Close");
        EXPECT_FALSE(game->Object("Menu", panel)->ActiveSelf()) << panel;
        EXPECT_TRUE(game->EffectPlaying("SE/ClickNo"));
    }
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(game->Object("Menu", "Menu/ItemListDialog/Empty")->ActiveSelf()) << "nothing held yet";
    // The back key closes the panel, not the menu under it.
    game->PressKey(SDLK_ESCAPE);
    game->Step(2);
    EXPECT_FALSE(items->ActiveSelf());
    EXPECT_TRUE(game->IsLoaded("Menu"));
}

TEST_F(GameFlowTest, ItemRowsAreAsTallAsTheirTextSoEveryDescriptionShowsWhole)
{
    OpenTitle();
    for (const char* key : {"FurubitaZyuuen", "Katana", "KiriyaZyou", "Oborobi"}) {
        ItemManager::SetItem(key);
    }
    game->Tap("Title", "Title/Menu");
    WaitForMenu();
    game->Tap("Menu", "Menu/Panel/ItemList");
    game->Step(3);
    auto* list = game->Find<ItemListManager>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Rows().size(), 4u);
    engine::UiRenderer* renderer = &game->App().Renderer();
    ASSERT_NE(renderer, nullptr);
    float previousBottom = -1;
    for (ItemContent* row : list->Rows()) {
        SCOPED_TRACE(row->text->Text());
        engine::CanvasRect box = engine::RectTransform::Require(row->text->Object()).Rect();
        const engine::TextLayout& layout = row->text->LayoutFor(renderer->Fonts(), box.Width, box.Height,
                                                                 renderer->CanvasScale());
        EXPECT_LE(layout.Size.Y, box.Height + 0.5f) << "the description is cut off";
        EXPECT_GE(layout.LineCount(), 2u);
        engine::CanvasRect rowRect = engine::RectTransform::Require(row->Object()).Rect();
        EXPECT_GE(rowRect.Height, 240);
        EXPECT_GE(rowRect.Y, previousBottom) << "rows do not overlap";
        previousBottom = rowRect.Y + rowRect.Height;
    }
}

TEST_F(GameFlowTest, EveryTextSpeedNameFitsOnOneLineOfTheSettingsPanel)
{
    OpenTitle();
    game->Tap("Title", "Title/Setting");
    game->Step(2);
    for (int i = 0; i < 5; ++i) {
        game->Tap("Title", "SettingCanvas/Down0");
    }
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        game->Step(2);
        auto* label = game->Object("Title", "SettingCanvas/Value0")->GetComponent<engine::RichTextLabel>();
        ASSERT_NE(label, nullptr);
        engine::CanvasRect rect = engine::RectTransform::Require(label->Object()).Rect();
        engine::UiRenderer* renderer = &game->App().Renderer();
        ASSERT_NE(renderer, nullptr);
        const engine::TextLayout& layout =
            label->LayoutFor(renderer->Fonts(), rect.Width, rect.Height, renderer->CanvasScale());
        EXPECT_EQ(layout.LineCount(), 1u) << label->Text();
        shown.push_back(label->Text());
        game->Tap("Title", "SettingCanvas/Up0");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"遅い", "やや遅い", "普通", "やや速い", "瞬間"}));
}

TEST_F(GameFlowTest, TheSettingsPanelChangesTakeEffectAtOnceAndAreKept)
{
    OpenTitle();
    game->Tap("Title", "Title/Setting");
    EXPECT_TRUE(Title().IsSettingShown());
    game->Step(2);
    // Music two steps down, effects one, text one step faster, reduce motion on.
    game->Tap("Title", "SettingCanvas/Down2");
    game->Tap("Title", "SettingCanvas/Down2");
    game->Tap("Title", "SettingCanvas/Down3");
    game->Tap("Title", "SettingCanvas/Up0");
    game->Tap("Title", "SettingCanvas/Switch5");
    const GameSettingsValues& values = game->Settings().Current();
    EXPECT_DOUBLE_EQ(values.MusicVolume, 0.8);
    EXPECT_DOUBLE_EQ(values.EffectVolume, 0.9);
    EXPECT_DOUBLE_EQ(values.SecondsPerCharacter, 0.015);
    EXPECT_TRUE(values.ReduceMotion);
    EXPECT_DOUBLE_EQ(game->App().Audio().PlayerVolume(engine::AudioGroup::Music), 0.8);
    EXPECT_DOUBLE_EQ(game->App().Audio().PlayerVolume(engine::AudioGroup::Effects), 0.9);
    EXPECT_EQ(game->Text("Title", "SettingCanvas/Value2"), "80%");
    EXPECT_EQ(game->Text("Title", "SettingCanvas/Switch5"), "オン");
    // Skip reads only the lines read before until switched to every line,
    // kept under a key of its own.
    EXPECT_EQ(game->Text("Title", "SettingCanvas/Switch6"), "既読のみ");
    game->Tap("Title", "SettingCanvas/Switch6");
    EXPECT_EQ(game->Text("Title", "SettingCanvas/Switch6"), "すべて");
    EXPECT_EQ(EncryptedPreferences::GetString("SkipMode", ""), "All");

    // The back key hides the panel; the title stays.
    game->PressKey(SDLK_ESCAPE);
    game->Step(2);
    EXPECT_FALSE(Title().IsSettingShown());
    EXPECT_FALSE(game->IsLoaded("Menu"));

    // A new run reads the kept values.
    game.reset();
    game = std::make_unique<GameHarness>(data.Path());
    EXPECT_DOUBLE_EQ(game->Settings().Current().MusicVolume, 0.8);
    EXPECT_DOUBLE_EQ(game->App().Audio().PlayerVolume(engine::AudioGroup::Music), 0.8);
}

TEST_F(GameFlowTest, SSavesAScreenshotOfTheCanvasAndLogsItsPath)
{
    OpenTitle();
    game->PressKey(SDLK_s);
    std::string file = (data.Path() / "ScreenShot.png").string();
    // The path is logged when the picture has been saved, so the wait ends with a file that can be
    // loaded.
    game->RunUntil([&] { return log.Contains(engine::LogLevel::Warning, file); });
    engine::PixelBuffer picture = engine::LoadPicture(file);
    // The picture has the size of the harness's window, 540x960, not that of the space in which
    // taps are given.
    EXPECT_EQ(picture.Size, (engine::PixelSize{540, 960}));
}

TEST_F(GameFlowTest, TheTitlesFadeOutStopsOnlyTheTitleMusic)
{
    OpenTitle();
    game->Tap("Title", "Title/Start");
    game->Step(10);
    // The next screen's music starts while the title's fades out.
    game->App().Audio().PlayMusic("BGM/Akatsuki");
    // Long enough for the title's fade to end. If its end stopped whatever music is playing,
    // Akatsuki would be silent here.
    game->Advance(1.5);
    ASSERT_TRUE(game->App().Audio().Music().has_value());
    EXPECT_EQ(game->App().Audio().Music()->Key, "BGM/Akatsuki");
}

TEST_F(GameFlowTest, ThirtyRestartsThroughBackToTitleLeaveNothingBehind)
{
    OpenTitle();
    std::size_t objects = 0;
    std::string scenes;
    for (int restart = 0; restart < 30; ++restart) {
        // The title's own menu has no way back to the title: the story's has.
        StandInNovel::Opened.clear();
        game->Tap("Title", "Title/Start");
        WaitForNovel();
        OpenMenuOverNovel();
        game->Tap("Menu", "Menu/Panel/Title");
        game->RunUntil([&] { return !game->IsLoaded("Menu"); });
        WaitForTitle();
        if (restart == 5) {
            objects = game->World().ObjectCount();
            scenes = game->DescribeScenes();
        }
    }
    EXPECT_EQ(game->World().ObjectCount(), objects) << "every restart leaves the same world\n"
                                                    << scenes << "\nnow\n"
                                                    << game->DescribeScenes();
    EXPECT_TRUE(game->Dialogs().IsEmpty());
    EXPECT_NE(scenes.find("BannerAd"), std::string::npos) << "the banner came up and stayed";
}

TEST(GameFlowRealNovelTest, ANewGameOpensTheFirstChapterOnTheNovelScreenWithThePlayersMotionSetting)
{
    engine::TemporaryFolder data;
    GameHarness game(data.Path(), {540, 960}, false);
    GameSettingsValues settings;
    settings.ReduceMotion = true;
    game.Start();
    game.Settings().Set(settings);
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    game.Tap("Title", "Title/Start");
    game.RunUntil([&] { return game.Find<NovelSceneManager>() != nullptr && !game.IsLoaded("SimpleFade"); });
    EXPECT_EQ(game.Find<NovelSceneManager>()->CurrentChapter(), "NovelData/Chapter0");
    EXPECT_EQ(EncryptedPreferences::GetString("Chapter", ""), "NovelData/Chapter0");
    std::vector<ChoiceViewBase*> choices;
    for (const auto& root : game.World().GetSceneByName("Novel")->RootObjects()) {
        root->GetComponentsInChildren(choices, true);
    }
    ASSERT_FALSE(choices.empty());
    for (ChoiceViewBase* choice : choices) {
        EXPECT_TRUE(choice->reduceMotion) << "reduce motion reaches the choice views";
    }
    settings.ReduceMotion = false;
    game.Settings().Set(settings);
    EXPECT_FALSE(choices.front()->reduceMotion) << "and changes there at once";

    // The chapter's title card goes on a tap in the middle of the screen.
    DismissTitleCard(game);
}

// The title card goes on with Enter or Space, and holding Ctrl skips through
// it as through the lines.
TEST(GameFlowRealNovelTest, TheTitleCardGoesOnWithEnterOrSpaceAndCtrlHeldSkipsIt)
{
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_SPACE, SDLK_LCTRL}) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        engine::TemporaryFolder data;
        GameHarness game(data.Path(), {540, 960}, false);
        game.Start();
        game.RunUntil([&] {
            auto* title = game.Find<TitleSceneManager>();
            return title != nullptr && !title->gameStartText->Text().empty();
        });
        game.Tap("Title", "Title/Start");
        game.RunUntil([&] { return game.IsLoaded("ChapterDialog") && !game.IsLoaded("SimpleFade"); });
        if (key != SDLK_LCTRL) {
            game.Advance(1.5);
            ASSERT_TRUE(game.IsLoaded("ChapterDialog")) << "the card waits";
            game.PressKey(key);
        } else {
            game.App().Input().KeyDown(key);
        }
        game.RunUntil([&] { return !game.IsLoaded("ChapterDialog"); }, 3);
        EXPECT_FALSE(game.IsLoaded("ChapterDialog"));
        if (key == SDLK_LCTRL) {
            game.App().Input().KeyUp(key);
        }
    }
}

// Thirty returns to the title from the middle of a chapter on the real novel
// screen, through the menu as a player opens it (Esc): each round leaves the
// same world behind and logs no error.
TEST(GameFlowRealNovelTest, ThirtyRestartsFromTheNovelScreensMenuLeaveNothingBehind)
{
    engine::TemporaryFolder data;
    engine::LogCapture log;
    GameHarness game(data.Path(), {540, 960}, false);
    game.Start();
    std::size_t objects = 0;
    std::string scenes;
    for (int restart = 0; restart < 30; ++restart) {
        game.RunUntil([&] {
            auto* title = game.Find<TitleSceneManager>();
            return title != nullptr && !title->gameStartText->Text().empty();
        });
        EXPECT_EQ(game.Find<TitleSceneManager>()->gameStartText->Text(), restart == 0 ? "はじめから" : "つづきから");
        game.Tap("Title", "Title/Start");
        if (restart == 0) {
            game.RunUntil([&] { return game.IsLoaded("ChapterDialog") && !game.IsLoaded("SimpleFade"); });
            DismissTitleCard(game);
        } else {
            // "つづきから" opens the line last seen, past the title card.
            game.RunUntil([&] { return game.IsLoaded("Novel") && !game.IsLoaded("SimpleFade"); });
            EXPECT_FALSE(game.IsLoaded("ChapterDialog"));
        }
        game.Advance(0.5 + 0.1 * (restart % 5));  // a line part-typed, at a different point each round
        OpenMenuWithEsc(game);
        game.Tap("Menu", "Menu/Panel/Title");
        game.RunUntil([&] { return game.Find<TitleSceneManager>() != nullptr && !game.IsLoaded("Novel"); });
        if (restart == 5) {
            objects = game.World().ObjectCount();
            scenes = game.DescribeScenes();
        }
    }
    EXPECT_EQ(game.World().ObjectCount(), objects) << "every restart leaves the same world\n"
                                                   << scenes << "\nnow\n"
                                                   << game.DescribeScenes();
    EXPECT_FALSE(GameHarness::Logged(log, engine::LogLevel::Error, "")) << "no error line in thirty rounds";
    EXPECT_TRUE(game.Dialogs().IsEmpty());
}

// A preference file that no longer reads, with no earlier generation to
// restore, starts empty; the first title says the progress was reset, and a
// later title says nothing.
TEST(GameFlowStoredFilesTest, TheTitleTellsThePlayerOnceWhenProgressWasReset)
{
    engine::TemporaryFolder data;
    engine::LogCapture log;
    {
        std::ofstream broken(data.Path() / "preferences.json", std::ios::binary);
        broken << "{\"045\": tru";
    }
    GameHarness game(data.Path());
    game.Start();
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    EXPECT_EQ(game.Find<TitleSceneManager>()->storedFilesNoticeText->Text(), ResetNotice);

    // The game starts again (as the story's タイトルへ restarts it).
    game.World().LoadSceneAsync("GameRebooter", engine::LoadMode::Single);
    game.RunUntil([&] { return game.Find<TitleSceneManager>() == nullptr; });
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    EXPECT_EQ(game.Find<TitleSceneManager>()->storedFilesNoticeText->Text(), "") << "told once";
}

// A preference file restored from its previous generation is one save
// older: the title says so, and names the chapter the game goes back to
// (it once said "進行は失われていません", nothing was lost).
TEST(GameFlowStoredFilesTest, TheTitleSaysWhichChapterARestoredSaveGoesBackTo)
{
    engine::TemporaryFolder data;
    {
        engine::PreferenceStore store(data.Path());
        EncryptedPreferences::UseStore(&store);
        EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter2");
        store.Save();
        EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter3");
        store.Save();
        EncryptedPreferences::UseStore(nullptr);
    }
    std::filesystem::resize_file(data.Path() / "preferences.json", 5);
    engine::LogCapture log;
    GameHarness game(data.Path());
    game.Start();
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    EXPECT_EQ(game.Find<TitleSceneManager>()->storedFilesNoticeText->Text(),
              std::string(RestoredNotice) + "\n続きは「第二章　朧灯祭」からです。");
}

// A development start from the command line opens its chapter once; the
// menu's way back to the title then reaches the title instead of the chapter
// again (a chapter that fails would otherwise restart into itself for ever).
// "つづきから" after the window closed mid-chapter: the same line, on the
// same stage, with the same flags, items and backlog as when it first showed
// (the snapshot taken there again equals the one taken then).
TEST(GameFlowRealNovelTest, ContinueOpensTheLineLastSeenWithItsStageStoresAndBacklog)
{
    engine::TemporaryFolder data;
    engine::LogCapture log;
    ReadingSnapshot seen;
    {
        GameHarness game(data.Path(), {540, 960}, false);
        game.Start();
        StartFromTitle(game, "はじめから");
        DismissTitleCard(game);
        ReadTo(game, 9);
        NovelSceneManager& novel = *game.Find<NovelSceneManager>();
        seen = *novel.CurrentSnapshot();
        novel.FlushProgress();
        // The dialog's list (the world's, which the menu over the title shows
        // too) ends with the line on screen.
        ASSERT_FALSE(BacklogSceneManager::CurrentBacklog(game.World()).empty());
        EXPECT_EQ(BacklogSceneManager::CurrentBacklog(game.World()).back().Text, seen.Text);
    }
    EXPECT_EQ(seen.ChapterPath, "NovelData/Chapter0");
    EXPECT_GE(seen.LineID, 9);
    EXPECT_EQ(seen.Stage.Background, "Backgrounds/Station");
    EXPECT_EQ(seen.Stage.Music, "BGM/Oborozukiyo");
    EXPECT_GE(seen.Backlog.size(), 6u);

    GameHarness game(data.Path(), {540, 960}, false);
    game.Start();
    NovelSceneManager& novel = StartFromTitle(game, "つづきから");
    EXPECT_FALSE(game.IsLoaded("ChapterDialog"));  // not the chapter's start
    ASSERT_TRUE(novel.CurrentSnapshot());
    EXPECT_EQ(*novel.CurrentSnapshot(), seen);
    EXPECT_TRUE(GameHarness::Logged(log, engine::LogLevel::Info, "Continue : NovelData/Chapter0 line ID "));
    EXPECT_FALSE(GameHarness::Logged(log, engine::LogLevel::Error, ""));
}

// A store written before the continue state was kept holds only "Chapter":
// "つづきから" plays that chapter from its start, as it always did.
TEST(GameFlowRealNovelTest, AStoreFromBeforeTheContinueStateContinuesFromTheChaptersStart)
{
    engine::TemporaryFolder data;
    {
        engine::PreferenceStore store(data.Path());
        EncryptedPreferences::UseStore(&store);
        EncryptedPreferences::SetString("Chapter", "NovelData/Chapter1");
        store.Save();
        EncryptedPreferences::UseStore(nullptr);
    }
    GameHarness game(data.Path(), {540, 960}, false);
    game.Start();
    NovelSceneManager& novel = StartFromTitle(game, "つづきから");
    EXPECT_EQ(novel.CurrentSnapshot()->ChapterPath, "NovelData/Chapter1");
    EXPECT_EQ(novel.CurrentSnapshot()->LineID, 0);
    game.RunUntil([&] { return game.IsLoaded("ChapterDialog"); });
}

// A development start from the command line opens its chapter once; the
// menu's way back to the title then reaches the title instead of the chapter
// again (a chapter that fails would otherwise restart into itself for ever).
TEST(GameFlowRealNovelTest, ADevelopmentStartReturnsToTheTitleNotIntoItsChapter)
{
    engine::TemporaryFolder data;
    GameHarness game(data.Path(), {540, 960}, false, {"--chapter", "NovelData/Chapter1", "--line", "0"});
    game.Start();
    // No title comes first on this way in, so the test waits for the novel screen straight away.
    game.RunUntil([&] { return game.Find<NovelSceneManager>() != nullptr; });
    EXPECT_EQ(game.Find<NovelSceneManager>()->CurrentChapter(), "NovelData/Chapter1");
    EXPECT_FALSE(game.IsLoaded("Title"));
    DismissTitleCard(game);
    OpenMenuWithEsc(game);
    game.Tap("Menu", "Menu/Panel/Title");
    game.RunUntil([&] { return game.Find<TitleSceneManager>() != nullptr && !game.IsLoaded("Novel"); });
    // Two more seconds on the title, because a start into the chapter again would come only after
    // the title had loaded.
    game.Advance(2);
    EXPECT_TRUE(game.IsLoaded("Title"));
    EXPECT_FALSE(game.IsLoaded("Novel"));
}

}  // namespace
}  // namespace oboro::testing

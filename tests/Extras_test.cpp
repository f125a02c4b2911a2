// The title's extras as a player meets them, in the whole game headless: the
// ending list and gallery ("？？？" until reached or seen), chapter select's
// marks and its question before a replay, both start buttons and the mark
// on the title once an ending was reached.

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "GameHarness.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/core/Log.h"
#include "novel/NovelSceneManager.h"
#include "novel/ProgressStore.h"
#include "title/ExtrasSceneManager.h"
#include "title/TitleSceneManager.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/Collection.h"
#include "utils/EncryptedPreferences.h"
#include "utils/MenuSceneManager.h"
#include "utils/SaveCatalogue.h"

namespace oboro::testing {
namespace {

class ExtrasTest : public ::testing::Test {
protected:
    void SetUp() override { game = std::make_unique<GameHarness>(data.Path(), size); }

    void OpenTitle()
    {
        game->Start();
        game->RunUntil([&] {
            auto* title = game->Find<TitleSceneManager>();
            return title != nullptr && !title->gameStartText->Text().empty();
        });
    }
    TitleSceneManager& Title() { return *game->Find<TitleSceneManager>(); }
    ExtrasSceneManager& OpenExtras()
    {
        game->Tap("Title", "Title/Extras");
        game->RunUntil([&] {
            auto* extras = game->Find<ExtrasSceneManager>();
            return extras != nullptr && extras->canvasGroup->Alpha() >= 1;
        });
        return *game->Find<ExtrasSceneManager>();
    }
    ChapterSelectSceneManager& OpenChapterSelect()
    {
        game->Tap("Title", "Title/ChapterSelect");
        game->RunUntil([&] {
            auto* dialog = game->Find<ChapterSelectSceneManager>();
            return dialog != nullptr && dialog->canvasGroup->Alpha() >= 1;
        });
        return *game->Find<ChapterSelectSceneManager>();
    }
    // Every button of a loaded scene (hidden ones too) has a thumb's hit
    // area: at least 144 x 144 canvas px.
    void ExpectThumbSizedButtons(std::string_view sceneName)
    {
        engine::Scene* scene = game->World().GetSceneByName(sceneName);
        ASSERT_NE(scene, nullptr) << sceneName;
        std::vector<engine::Button*> buttons;
        for (const auto& root : scene->RootObjects()) {
            root->GetComponentsInChildren(buttons, true);
        }
        EXPECT_FALSE(buttons.empty());
        for (engine::Button* button : buttons) {
            engine::CanvasRect rect = engine::RectTransform::Require(button->Object()).Rect();
            EXPECT_GE(rect.Width, 144) << sceneName << ": " << button->Object().Name();
            EXPECT_GE(rect.Height, 144) << sceneName << ": " << button->Object().Name();
        }
    }
    static std::size_t RowOf(const ChapterSelectSceneManager& dialog, std::string_view path)
    {
        for (std::size_t i = 0; i < dialog.moveButtons.size(); ++i) {
            if (dialog.moveButtons[i]->chapterPath == path) {
                return i;
            }
        }
        ADD_FAILURE() << "no row for " << path;
        return 0;
    }
    // A story read up to an ending: the collection as the novel screen keeps it.
    static void Reach(std::initializer_list<const char*> endings, std::initializer_list<const char*> pictures)
    {
        Collection collection;
        for (const char* ending : endings) {
            collection.AddEnding(ending);
        }
        for (const char* picture : pictures) {
            collection.AddPicture(picture);
        }
        Collection::Save(collection);
    }

    engine::PixelSize size{540, 960};
    engine::TemporaryFolder data;
    std::unique_ptr<GameHarness> game;
};

TEST_F(ExtrasTest, EndingsAndPicturesShowOnceReachedAndUnknownOnesReadQuestionMarks)
{
    Reach({"流し灯籠"}, {"Backgrounds/Station", "Stills/EndingNagashi"});
    OpenTitle();
    EXPECT_EQ(Title().endingMark->Text(), "★ たどり着いた結末　1 / 4");
    EXPECT_TRUE(Title().endingMark->Object().Parent()->ActiveSelf());
    ExpectThumbSizedButtons("Title");
    ExtrasSceneManager& extras = OpenExtras();
    ExpectThumbSizedButtons("Extras");

    ASSERT_EQ(extras.content.Endings.size(), 4u);
    std::vector<std::string> names;
    for (engine::RichTextLabel* label : extras.endingLabels) {
        names.push_back(label->Text());
    }
    EXPECT_EQ(names[0], "？？？");
    EXPECT_NE(names[1].find("流し灯籠"), std::string::npos) << names[1];
    EXPECT_EQ(names[2], "？？？");
    EXPECT_EQ(names[3], "？？？");
    EXPECT_EQ(extras.countLabel->Text(), "たどり着いた結末　1 / 4");
    // The reached ending shows its still; the others a plain panel.
    engine::GameObject* reachedStill = game->Object("Extras", "Extras/Panel/Endings/Content/Ending2/Still");
    engine::GameObject* hiddenStill = game->Object("Extras", "Extras/Panel/Endings/Content/Ending1/Still");
    ASSERT_NE(reachedStill, nullptr);
    ASSERT_NE(hiddenStill, nullptr);
    EXPECT_NE(reachedStill->GetComponent<engine::Image>()->GetSprite(), nullptr);
    EXPECT_EQ(hiddenStill->GetComponent<engine::Image>()->GetSprite(), nullptr);

    // The gallery: every background and still of the story, the seen ones
    // as pictures that open full screen.
    game->PressKey(SDLK_RIGHT);
    game->Step(2);
    EXPECT_EQ(extras.ShownPage(), ExtrasSceneManager::Page::Gallery);
    EXPECT_TRUE(extras.galleryList->Object().ActiveSelf());
    EXPECT_FALSE(extras.endingList->Object().ActiveSelf());
    ASSERT_GE(extras.content.Pictures.size(), 20u) << "the story's backgrounds and the four stills";
    int seen = 0;
    std::size_t station = 0;
    for (std::size_t i = 0; i < extras.content.Pictures.size(); ++i) {
        const auto& picture = extras.content.Pictures[i];
        EXPECT_NE(picture.Path, "Backgrounds/Black");
        EXPECT_EQ(extras.pictureLabels[i]->Text(), picture.Seen ? "" : "？？？") << picture.Path;
        EXPECT_EQ(extras.pictureButtons[i]->Interactable(), picture.Seen) << picture.Path;
        seen += picture.Seen ? 1 : 0;
        if (picture.Path == "Backgrounds/Station") {
            station = i;
        }
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(extras.content.Pictures.front().Path, "Backgrounds/Station") << "in the story's order";
    EXPECT_TRUE(extras.content.Pictures.back().Path.starts_with("Stills/")) << "the stills after the backgrounds";
    EXPECT_EQ(extras.countLabel->Text(), "見た景色　2 / " + std::to_string(extras.content.Pictures.size()));

    game->Tap(extras.pictureButtons[station]->Object());
    game->Step(2);
    EXPECT_TRUE(extras.IsPictureShown());
    // Right and Left go round the seen pictures only.
    game->PressKey(SDLK_RIGHT);
    game->Step(2);
    EXPECT_EQ(extras.content.Pictures[extras.ShownPicture()].Path, "Stills/EndingNagashi");
    game->PressKey(SDLK_RIGHT);
    game->Step(2);
    EXPECT_EQ(extras.ShownPicture(), station);
    game->PressKey(SDLK_LEFT);
    game->Step(2);
    EXPECT_EQ(extras.content.Pictures[extras.ShownPicture()].Path, "Stills/EndingNagashi");
    EXPECT_EQ(extras.ShownPage(), ExtrasSceneManager::Page::Gallery) << "the arrows moved the picture, not the page";
    // Esc closes the picture first, then the screen.
    game->PressKey(SDLK_ESCAPE);
    game->Step(2);
    EXPECT_FALSE(extras.IsPictureShown());
    EXPECT_TRUE(game->IsLoaded("Extras"));
    game->PressKey(SDLK_ESCAPE);
    game->RunUntil([&] { return !game->IsLoaded("Extras"); });
    EXPECT_FALSE(Title().HasEnded());
    EXPECT_TRUE(game->Dialogs().IsEmpty());
}

TEST_F(ExtrasTest, AStoreFromBeforeTheCollectionShowsTheEndingsItsReadLinesReached)
{
    // No "Collection" record: the lines read say an ending was reached.
    ReadLines read;
    for (int id = 300; id <= 312; ++id) {
        read.Mark("NovelData/Chapter9-1", id);
    }
    SaveReadLines(read);
    OpenTitle();
    EXPECT_EQ(Title().endingMark->Text(), "★ たどり着いた結末　1 / 4");
    ExtrasSceneManager& extras = OpenExtras();
    EXPECT_TRUE(extras.content.Endings[3].Reached) << "霧隠れ";
    EXPECT_NE(extras.endingLabels[3]->Text().find("霧隠れ"), std::string::npos);
    bool stillSeen = false;
    for (const auto& picture : extras.content.Pictures) {
        stillSeen = stillSeen || (picture.Path == "Stills/EndingKirigakure" && picture.Seen);
    }
    EXPECT_TRUE(stillSeen) << "the still its line 310 put up";
}

TEST_F(ExtrasTest, WithoutAnEndingTheTitleHasNoMarkAndANewGameOneStartButton)
{
    OpenTitle();
    EXPECT_FALSE(Title().endingMark->Object().Parent()->ActiveSelf());
    EXPECT_EQ(Title().gameStartText->Text(), "はじめから");
    EXPECT_FALSE(Title().newGameButton->Object().ActiveSelf());
    ExtrasSceneManager& extras = OpenExtras();
    for (engine::RichTextLabel* label : extras.endingLabels) {
        EXPECT_EQ(label->Text(), "？？？");
    }
    EXPECT_EQ(extras.content.PicturesSeen(), 0);
}

TEST_F(ExtrasTest, ChapterSelectMarksFinishedChaptersAndCountsTheBranchesSeen)
{
    EncryptedPreferences::SetInt("NovelData/Chapter3", 1);
    EncryptedPreferences::SetInt("NovelData/Chapter8", 1);
    ReadLines read;
    // Chapter3 read to its chapter change (305) by the first branch (100).
    for (int id : {0, 1, 30, 100, 101, 300, 305}) {
        read.Mark("NovelData/Chapter3", id);
    }
    // Chapter8: the barn's second visit (310) counts as the barn; not finished.
    for (int id : {0, 20, 200, 210, 310}) {
        read.Mark("NovelData/Chapter8", id);
    }
    SaveReadLines(read);
    OpenTitle();
    ChapterSelectSceneManager& dialog = OpenChapterSelect();
    ExpectThumbSizedButtons("ChapterSelectDialog");
    struct Case {
        const char* Path;
        const char* Mark;
    };
    for (Case c : {Case{"NovelData/Chapter3", "読了　分岐 1/2"}, Case{"NovelData/Chapter8", "分岐 2/3"},
                   Case{"NovelData/Chapter0", "分岐 0/2"}, Case{"NovelData/Chapter6", ""},
                   Case{"NovelData/Chapter5", ""}}) {
        EXPECT_EQ(dialog.marks[RowOf(dialog, c.Path)]->Text(), c.Mark) << c.Path;
    }
}

TEST_F(ExtrasTest, WithAStoryOnItsWayBothStartButtonsShowAndAReplayAsksFirst)
{
    EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter3");
    EncryptedPreferences::SetInt("NovelData/Chapter2", 1);
    OpenTitle();
    EXPECT_EQ(Title().gameStartText->Text(), "つづきから");
    ASSERT_TRUE(Title().newGameButton->Object().ActiveSelf());
    engine::CanvasRect continueRect = engine::RectTransform::Require(Title().start->Object()).Rect();
    engine::CanvasRect newGameRect = engine::RectTransform::Require(Title().newGameButton->Object()).Rect();
    EXPECT_LT(continueRect.Y, newGameRect.Y) << "つづきから first";
    for (engine::CanvasRect rect : {continueRect, newGameRect}) {
        EXPECT_GE(rect.Width, 144);
        EXPECT_GE(rect.Height, 144);
    }

    // "はじめから" asks; いいえ (Esc) keeps the title.
    game->Tap(Title().newGameButton->Object());
    game->Step(2);
    ASSERT_TRUE(Title().question->IsAsking());
    game->PressKey(SDLK_ESCAPE);
    game->Step(2);
    EXPECT_FALSE(Title().question->IsAsking());
    EXPECT_FALSE(Title().HasEnded());
    EXPECT_FALSE(game->IsLoaded("Menu")) << "the Esc answered the question only";

    // A chapter picked asks too: いいえ keeps the dialog, はい (Enter) plays it.
    ChapterSelectSceneManager& dialog = OpenChapterSelect();
    game->Tap(dialog.moveButtons[RowOf(dialog, "NovelData/Chapter2")]->Object());
    game->Step(2);
    ASSERT_TRUE(dialog.question->IsAsking());
    EXPECT_NE(dialog.question->Question().find("第二章　朧灯祭"), std::string::npos) << dialog.question->Question();
    game->Tap(dialog.question->noButton->Object());
    game->Step(2);
    EXPECT_FALSE(dialog.question->IsAsking());
    EXPECT_TRUE(game->IsLoaded("ChapterSelectDialog"));
    EXPECT_FALSE(Title().HasEnded());
    game->Tap(dialog.moveButtons[RowOf(dialog, "NovelData/Chapter2")]->Object());
    game->Step(2);
    // The arrows move the focus; Enter gives the focused answer.
    EXPECT_TRUE(dialog.question->IsYesFocused());
    game->PressKey(SDLK_RIGHT);
    game->Step(2);
    EXPECT_FALSE(dialog.question->IsYesFocused());
    game->PressKey(SDLK_RETURN);
    game->Step(2);
    EXPECT_FALSE(dialog.question->IsAsking());
    EXPECT_FALSE(Title().HasEnded()) << "いいえ was focused";
    game->Tap(dialog.moveButtons[RowOf(dialog, "NovelData/Chapter2")]->Object());
    game->Step(2);
    game->PressKey(SDLK_RETURN);
    game->RunUntil([&] { return Title().HasEnded(); }, 5);
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, ""), "NovelData/Chapter2");
    game->RunUntil([] { return !StandInNovel::Opened.empty(); });
    EXPECT_EQ(StandInNovel::Opened.at(0).ChapterPath, "NovelData/Chapter2");
}

TEST_F(ExtrasTest, NewGameWithAStoryOnItsWayStartsTheFirstChapterAfterYes)
{
    EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter5");
    OpenTitle();
    game->Tap(Title().newGameButton->Object());
    game->Step(2);
    ASSERT_TRUE(Title().question->IsAsking());
    EXPECT_FALSE(Title().HasEnded());
    game->Tap(Title().question->yesButton->Object());
    game->RunUntil([&] { return !StandInNovel::Opened.empty(); });
    EXPECT_EQ(StandInNovel::Opened.at(0).ChapterPath, "NovelData/Chapter0");
    EXPECT_EQ(StandInNovel::Opened.at(0).ID, 0);
    EXPECT_FALSE(StandInNovel::Opened.at(0).Resume.has_value()) << "a new story, not the continue state";
    EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, ""), "NovelData/Chapter0");
}

TEST_F(ExtrasTest, TheTitlesMenuHasNoWayBackToTheTitle)
{
    OpenTitle();
    game->Tap("Title", "Title/Menu");
    game->RunUntil([&] {
        auto* menu = game->Find<MenuSceneManager>();
        return menu != nullptr && menu->canvasGroup->Alpha() >= 1;
    });
    EXPECT_FALSE(game->Find<MenuSceneManager>()->titleButton->Object().ActiveSelf());
}

TEST(ExtrasRecording, TheNovelScreenRecordsTheEndingAndTheStillAsTheirLinesShow)
{
    engine::TemporaryFolder data;
    engine::LogCapture log;
    GameHarness game(data.Path(), {540, 960}, false, {"--chapter", "NovelData/Chapter9-1", "--line", "309"});
    game.Start();
    game.RunUntil([&] {
        auto* novel = game.Find<NovelSceneManager>();
        if (novel != nullptr && novel->CurrentSnapshot() && novel->CurrentSnapshot()->LineID >= 311) {
            return true;
        }
        game.App().Input().PointerDown({540, 960});
        game.App().Input().PointerUp({540, 960});
        return false;
    });
    NovelSceneManager& novel = *game.Find<NovelSceneManager>();
    EXPECT_TRUE(novel.Collected().HasEnding("霧隠れ"));
    EXPECT_TRUE(novel.Collected().HasPicture("Stills/EndingKirigakure"));
    EXPECT_FALSE(novel.Collected().HasPicture("Backgrounds/Black")) << "black is no picture to collect";
    novel.FlushProgress();
    Collection stored = Collection::Load();
    EXPECT_EQ(stored.Endings(), (std::vector<std::string>{"霧隠れ"}));
    EXPECT_TRUE(stored.HasPicture("Stills/EndingKirigakure"));
    EXPECT_TRUE(GameHarness::Logged(log, engine::LogLevel::Info, "Ending reached: 霧隠れ"));
}

// Not a check: pictures of the title, the ending list and the gallery with
// one ending and with every ending reached, at both sizes, for a person to
// look at. OBORO_GALLERY_SHOTS=/some/folder.
TEST(ExtrasScreens, Pictures)
{
    const char* folder = std::getenv("OBORO_GALLERY_SHOTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "set OBORO_GALLERY_SHOTS to a folder to get the pictures";
    }
    struct Stage {
        const char* Name;
        std::vector<const char*> Endings;
    };
    for (engine::PixelSize size : {engine::PixelSize{540, 960}, engine::PixelSize{1080, 1920}}) {
        for (const Stage& stage : {Stage{"one", {"朧灯綺譚"}}, Stage{"all", {"朧灯綺譚", "流し灯籠", "霧谷の火", "霧隠れ"}}}) {
            engine::TemporaryFolder data;
            GameHarness game(data.Path(), size);
            Collection collection;
            for (const char* ending : stage.Endings) {
                collection.AddEnding(ending);
            }
            for (const char* picture : {"Backgrounds/Station", "Backgrounds/VillageNight", "Backgrounds/LampRoom",
                                        "Backgrounds/Festival", "Stills/EndingOborobi"}) {
                collection.AddPicture(picture);
            }
            if (stage.Endings.size() > 1) {
                for (const char* picture : {"Stills/EndingNagashi", "Stills/EndingKiriya", "Stills/EndingKirigakure",
                                            "Backgrounds/River", "Backgrounds/ShrineGrounds", "Backgrounds/MistForest",
                                            "Backgrounds/Dawn", "Backgrounds/Mansion", "Backgrounds/ShrineSteps"}) {
                    collection.AddPicture(picture);
                }
            }
            Collection::Save(collection);
            EncryptedPreferences::SetString(SaveCatalogue::ChapterKey, "NovelData/Chapter10");
            if (stage.Endings.size() > 1) {
                ReadLines read;
                for (const char* chapter : {"NovelData/Chapter1", "NovelData/Chapter2", "NovelData/Chapter3",
                                            "NovelData/Chapter4-1", "NovelData/Chapter5"}) {
                    EncryptedPreferences::SetInt(chapter, 1);
                }
                for (int id : {0, 25, 100, 300, 309}) {
                    read.Mark("NovelData/Chapter0", id);
                }
                for (int id : {0, 13, 100, 200, 400, 415}) {
                    read.Mark("NovelData/Chapter2", id);
                }
                for (int id : {0, 30, 100, 305}) {
                    read.Mark("NovelData/Chapter3", id);
                }
                SaveReadLines(read);
            }
            game.Start();
            game.RunUntil([&] {
                auto* title = game.Find<TitleSceneManager>();
                return title != nullptr && !title->gameStartText->Text().empty();
            });
            std::string suffix = std::string("-") + stage.Name + "-" + std::to_string(size.Width) + ".png";
            auto shot = [&](const std::string& name) {
                game.Advance(0.5);
                engine::PixelBuffer pixels = game.App().Target().ReadPixels();
                SDL_Surface* surface =
                    SDL_CreateRGBSurfaceWithFormatFrom(pixels.Pixels.data(), pixels.Size.Width, pixels.Size.Height, 32,
                                                       pixels.Size.Width * 4, SDL_PIXELFORMAT_ARGB8888);
                IMG_SavePNG(surface, (std::filesystem::path(folder) / (name + suffix)).c_str());
                SDL_FreeSurface(surface);
            };
            shot("title");
            game.Tap("Title", "Title/Extras");
            game.RunUntil([&] {
                auto* extras = game.Find<ExtrasSceneManager>();
                return extras != nullptr && extras->canvasGroup->Alpha() >= 1;
            });
            shot("endings");
            game.PressKey(SDLK_RIGHT);
            shot("gallery");
            game.Tap(game.Find<ExtrasSceneManager>()->pictureButtons[2]->Object());
            shot("picture");
            game.PressKey(SDLK_ESCAPE);
            game.Step(2);
            game.PressKey(SDLK_ESCAPE);
            game.RunUntil([&] { return !game.IsLoaded("Extras"); });
            game.Tap("Title", "Title/ChapterSelect");
            game.RunUntil([&] {
                auto* dialog = game.Find<ChapterSelectSceneManager>();
                return dialog != nullptr && dialog->canvasGroup->Alpha() >= 1;
            });
            shot("chapters");
            game.Tap(game.Find<ChapterSelectSceneManager>()->moveButtons[0]->Object());
            shot("question");
        }
    }
}

}  // namespace
}  // namespace oboro::testing

// Nothing of the interface (the text window, the name plate, the quick
// buttons, the menu button) shows through a full-screen fade, the chapter
// card or the end roll: in every frame drawn while one is up, the drawn
// list holds no item of an interface canvas. The real program headless,
// on the shipped story.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/UiRenderer.h"
#include "novel/NovelSceneManager.h"
#include "novel/view/NovelDisplayView.h"

namespace oboro::testing {
namespace {

const engine::Component* DrawerOf(const engine::DisplayItem& item)
{
    switch (item.Kind) {
    case engine::ItemKind::Image:
    case engine::ItemKind::Cover:
        return item.AsImage().Source;
    case engine::ItemKind::Label:
        return item.AsLabel().Source;
    case engine::ItemKind::Light:
        return item.AsLight().Source;
    default:
        return nullptr;
    }
}

bool OnInterfaceCanvas(const engine::Component& drawer)
{
    for (const engine::GameObject* object = &drawer.Object(); object != nullptr; object = object->Parent()) {
        if (auto* canvas = object->GetComponent<engine::Canvas>()) {
            return canvas->Role() == engine::CanvasRole::Interface;
        }
    }
    return false;
}

// The interface items of the last drawn frame, by object name.
std::vector<std::string> InterfaceItems(GameHarness& game)
{
    std::vector<std::string> names;
    for (const engine::DisplayItem& item : game.App().Renderer().LastDrawnList()) {
        if (const engine::Component* drawer = DrawerOf(item); drawer != nullptr && OnInterfaceCanvas(*drawer)) {
            names.push_back(drawer->Object().Name());
        }
    }
    return names;
}

struct Covered {
    const char* Name;
    const char* Chapter;
    const char* Line;
    // Whether the full-screen layer is up (fading in, held or fading out).
    std::function<bool(GameHarness&)> IsUp;
};

float GroupAlpha(GameHarness& game, std::string_view scene, std::string_view path)
{
    engine::GameObject* object = game.Object(scene, path);
    if (object == nullptr || !object->ActiveInHierarchy()) {
        return 0;
    }
    auto* group = object->GetComponent<engine::CanvasGroup>();
    return group != nullptr ? group->Alpha() : 1;
}

TEST(Layering, NoInterfaceItemIsDrawnWhileAFadeTheChapterCardOrTheEndRollIsUp)
{
    const Covered cases[] = {
        // Fades through black with a line typing over them, and without.
        {"fade with text", "NovelData/Chapter0", "301",
         [](GameHarness& game) {
             auto* view = game.Find<NovelDisplayView>();
             return view != nullptr && view->backgroundImage->GetColor().A > 0;
         }},
        {"fade with the window away", "NovelData/Chapter6", "26",
         [](GameHarness& game) {
             auto* view = game.Find<NovelDisplayView>();
             return view != nullptr && view->backgroundImage->GetColor().A > 0;
         }},
        {"chapter card", "NovelData/Chapter1", "0",
         [](GameHarness& game) { return GroupAlpha(game, "ChapterDialog", "ChapterDialog") > 0; }},
        {"end roll", "NovelData/Chapter10", "709",
         [](GameHarness& game) {
             return GroupAlpha(game, "Novel", "Novel/CanvasCredit") > 0 ||
                    GroupAlpha(game, "Novel", "Novel/CanvasEndingReview") > 0;
         }},
    };
    for (const Covered& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::TemporaryFolder data;
        GameHarness game(data.Path(), {540, 960}, false, {"--chapter", c.Chapter, "--line", c.Line});
        game.Start();
        game.RunUntil([&] { return game.Find<NovelSceneManager>() != nullptr; });
        int coveredFrames = 0;
        bool sawInterface = false;
        std::uint64_t drawn = game.App().Renderer().DrawnFrames();
        // Through the layer and a little past it (the card waits for a tap).
        for (int frame = 0; frame < 60 * 12 && (coveredFrames == 0 || c.IsUp(game) || !sawInterface); ++frame) {
            game.Step();
            if (coveredFrames > 0 && game.IsLoaded("ChapterDialog") && frame % 120 == 119) {
                game.Tap("ChapterDialog", "ChapterDialog/Background");
            }
            if (coveredFrames > 0 && game.Object("Novel", "Novel/CanvasEndingReview") != nullptr &&
                game.Object("Novel", "Novel/CanvasEndingReview")->ActiveInHierarchy() && frame % 60 == 59) {
                for (const char* answer : {"Intro/No", "Mail/No"}) {
                    engine::GameObject* button =
                        game.Object("Novel", std::string("Novel/CanvasEndingReview/") + answer);
                    if (button != nullptr && button->ActiveInHierarchy()) {
                        game.Tap(*button);
                    }
                }
            }
            if (game.App().Renderer().DrawnFrames() == drawn) {
                continue;
            }
            drawn = game.App().Renderer().DrawnFrames();
            std::vector<std::string> items = InterfaceItems(game);
            if (c.IsUp(game)) {
                ++coveredFrames;
                ASSERT_TRUE(items.empty()) << "frame " << frame << " draws " << items.front();
            } else if (coveredFrames > 0) {
                sawInterface = sawInterface || !items.empty();
            }
        }
        EXPECT_GT(coveredFrames, 5) << "the layer was drawn in a few frames at least";
        if (std::string_view(c.Name) != "end roll") {
            // After it the interface is back (the end roll goes to the title).
            EXPECT_TRUE(sawInterface);
        }
    }
}

}  // namespace
}  // namespace oboro::testing

#include "engine/resources/SpriteCache.h"

#include <gtest/gtest.h>

#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

const std::filesystem::path GameResources = std::filesystem::path(__FILE__).parent_path() / "../../resources";
constexpr std::size_t Background = 1080 * 1920 * 4;
constexpr std::size_t Portrait = 640 * 960 * 4;

TEST(SpriteCache, PrefetchedPicturesComeFromTheWorkerAndLoadsUseThem)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());

    EXPECT_TRUE(sprites.Prefetch("Backgrounds/LampRoom"));
    EXPECT_TRUE(sprites.Prefetch("Characters/Chikage_Normal"));
    EXPECT_TRUE(sprites.Prefetch("Backgrounds/LampRoom")) << "already on its way: no second decode";
    EXPECT_FALSE(sprites.Prefetch("Backgrounds/NoSuchPlace"));
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.PendingDecodes(), 0u);
    EXPECT_EQ(sprites.ResidentCount(), 2u);
    EXPECT_EQ(sprites.ResidentBytes(), Background + Portrait);

    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    const Sprite& chikage = sprites.Load("Characters/Chikage_Normal");
    EXPECT_EQ(sprites.FrameThreadDecodes(), 0u);
    EXPECT_EQ(sprites.WorkerDecodes(), 2u);
    EXPECT_EQ(room.Width, 1080);
    EXPECT_TRUE(room.IsOpaque);
    EXPECT_EQ(chikage.Height, 960);
    EXPECT_FALSE(chikage.IsOpaque);
    EXPECT_NE(room.Texture, nullptr);

    // Loaded while the worker may still have it: one decode either way,
    // and the picture is whole.
    sprites.Prefetch("Backgrounds/Station");
    const Sprite& station = sprites.Load("Backgrounds/Station");
    EXPECT_EQ(sprites.FrameThreadDecodes() + sprites.WorkerDecodes(), 3u);
    EXPECT_EQ(station.Width, 1080);
    EXPECT_NE(station.Texture, nullptr);
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.FrameThreadDecodes() + sprites.WorkerDecodes(), 3u);
    EXPECT_EQ(&sprites.Load("Backgrounds/Station"), &station);

    // Nothing prefetched: decoded here, and counted.
    sprites.Load("Characters/Chikage_Sad");
    EXPECT_EQ(sprites.FrameThreadDecodes() + sprites.WorkerDecodes(), 4u);

    // A screen going frees what it loaded, not what waits for the next one;
    // nor does the budget.
    sprites.Prefetch("Backgrounds/Dawn");
    sprites.FinishDecodes();
    sprites.SetBudget(1);
    EXPECT_EQ(sprites.TrimToBudget({}), 4u);
    EXPECT_EQ(sprites.ResidentCount(), 1u);
    sprites.Load("Backgrounds/LampRoom");
    EXPECT_EQ(sprites.ReleaseUnused({}, 0), 1u);
    EXPECT_EQ(sprites.ResidentCount(), 1u);
    const Sprite& dawn = sprites.Load("Backgrounds/Dawn");
    EXPECT_NE(dawn.Texture, nullptr);
    EXPECT_EQ(sprites.ReleaseUnused({}, 0), 1u);
}

TEST(SpriteCache, AFileThatDoesNotDecodeFailsAtItsLoadNotInThePrefetch)
{
    testing::UiHarness ui;
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "Items");
    WriteFileAtomically(folder / "Items/Broken.png", "not a picture");
    ResourceRoot resources(folder.Path());
    SpriteCache sprites(resources, ui.Target().Renderer());
    EXPECT_TRUE(sprites.Prefetch("Items/Broken"));
    sprites.FinishDecodes();
    EXPECT_EQ(sprites.ResidentCount(), 0u);
    try {
        sprites.Load("Items/Broken");
        ADD_FAILURE() << "a broken file loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Items/Broken"), std::string::npos) << error.what();
    }
}

TEST(SpriteCache, TheBudgetFreesTheOldestUnshownPicturesAndTheyComeBackWhole)
{
    testing::UiHarness ui;
    ResourceRoot resources(GameResources);
    SpriteCache sprites(resources, ui.Target().Renderer());
    // Room for one unshown background beside what is shown.
    sprites.SetBudget(Background + Portrait);
    const Sprite& shrine = sprites.Load("Backgrounds/ShrineGrounds");
    const Sprite& room = sprites.Load("Backgrounds/LampRoom");
    const Sprite& chikage = sprites.Load("Characters/Chikage_Normal");
    const Sprite& station = sprites.Load("Backgrounds/Station");
    std::unordered_set<const Sprite*> shown{&station};
    EXPECT_TRUE(sprites.IsOverBudget(shown));

    // Unshown: shrine (oldest), room, chikage; 2 backgrounds and a portrait
    // over a budget of one background and a portrait: the shrine goes.
    EXPECT_EQ(sprites.TrimToBudget(shown), 1u);
    EXPECT_EQ(shrine.Texture, nullptr);
    EXPECT_NE(room.Texture, nullptr);
    EXPECT_NE(chikage.Texture, nullptr);
    EXPECT_NE(station.Texture, nullptr) << "shown pictures are never freed";
    EXPECT_FALSE(sprites.IsOverBudget(shown));

    // Loading counts as use: the room is now the newest, chikage goes next.
    sprites.Load("Backgrounds/LampRoom");
    sprites.SetBudget(Background);
    EXPECT_EQ(sprites.TrimToBudget(shown), 1u);
    EXPECT_EQ(chikage.Texture, nullptr);
    EXPECT_NE(room.Texture, nullptr);

    // A freed picture comes back in place, as a Load or as a draw asks.
    EXPECT_EQ(&sprites.Load("Backgrounds/ShrineGrounds"), &shrine);
    EXPECT_NE(shrine.Texture, nullptr);
    EXPECT_EQ(shrine.Width, 1080);
    EXPECT_NE(EnsureTexture(chikage), nullptr);
    EXPECT_EQ(chikage.Width, 640);
    EXPECT_FALSE(chikage.IsOpaque);

    sprites.SetBudget(0);  // no budget: nothing is ever trimmed
    EXPECT_FALSE(sprites.IsOverBudget({}));
    EXPECT_EQ(sprites.TrimToBudget({}), 0u);
}

}  // namespace
}  // namespace engine

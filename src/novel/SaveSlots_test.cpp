#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/ui/UiTesting.h"
#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/ProgressStore.h"
#include "novel/SaveSlots.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

class SaveSlotsTest : public ::testing::Test {
protected:
    void SetUp() override { JsonClient::UseDataFolder(folder.Path()); }
    engine::TemporaryFolder folder;
    engine::ResourceRoot resources{OBORO_RESOURCE_DIR};
};

ReadingSnapshot AtLine(int id)
{
    ReadingSnapshot snapshot;
    snapshot.ChapterPath = "NovelData/Chapter1";
    snapshot.LineID = id;
    snapshot.Stage.Background = "Backgrounds/River";
    snapshot.Stage.Portrait = "Characters/Chikage_Normal";
    snapshot.Text = "霧の向こうに灯がともる。";
    return snapshot;
}

// An item picture on show is in the thumbnail where the item display puts
// it up: the ink of the thumbnail and of the template drawn on the screen
// cover the same part of the canvas.
TEST_F(SaveSlotsTest, AnItemOnShowIsInTheThumbnailWhereTheScreenShowsIt)
{
    StageSnapshot stage;
    stage.ItemPictures = {"Items/Oborobi"};
    auto layers = SaveSlots::ThumbnailLayers(stage, resources);
    ASSERT_EQ(layers.size(), 2u);  // the halo, the picture
    std::filesystem::path file = folder.Path() / "thumbnail.png";
    engine::WriteFileAtomically(file, engine::ComposeThumbnailPng(layers, {1080, 1920}, SaveSlots::ThumbnailWidth,
                                                             SaveSlots::ThumbnailHeight));
    engine::PixelBuffer thumbnail = engine::LoadPicture(file);
    auto [left, top, right, bottom] = engine::testing::InkBoxOf(thumbnail);
    const float scale = 1080.0f / static_cast<float>(SaveSlots::ThumbnailWidth);
    engine::CanvasRect inThumbnail{left * scale, top * scale, (right - left) * scale, (bottom - top) * scale};

    engine::testing::UiHarness screen({SaveSlots::ThumbnailWidth, SaveSlots::ThumbnailHeight});
    std::unique_ptr<engine::JobPool> pool = engine::JobPool::Synchronous();
    engine::SpriteCache sprites{resources, screen.Target().Renderer(), pool.get()};
    engine::TemplateLibrary templates{resources, &sprites};
    engine::GameObject& parent = screen.CanvasObject().CreateChild("ItemParent");
    engine::RectTransform::Require(parent).Stretch();
    screen.GetWorld().Instantiate(templates.Load("Items/Oborobi"), parent);
    sprites.FinishDecodes();
    screen.Driver().Step(2);
    engine::CanvasRect onScreen = screen.InkBounds();
    ASSERT_GT(onScreen.Width, 100);
    EXPECT_NEAR(inThumbnail.X, onScreen.X, 12);
    EXPECT_NEAR(inThumbnail.Y, onScreen.Y, 12);
    EXPECT_NEAR(inThumbnail.Width, onScreen.Width, 24);
    EXPECT_NEAR(inThumbnail.Height, onScreen.Height, 24);
}

// A slot's picture is named like its record, scrambled; one saved before
// under the plain key still shows, and goes once no generation names it.
TEST_F(SaveSlotsTest, AThumbnailIsNamedScrambledAndAnOlderPlainOneStillReads)
{
    std::filesystem::path folder = JsonClient::FilePathOf(SaveSlots::SlotKey(2), true).parent_path();
    std::filesystem::create_directories(folder);
    engine::WriteFileAtomically(folder / "SaveSlot02-00000000000000aa.png", "old picture");
    JsonClient::Save(SaveSlots::SlotKey(2),
                     ProgressRecord{ToJson(AtLine(5)), "2027/01/01 10:00", "SaveSlot02-00000000000000aa.png"}, true);
    EXPECT_EQ(engine::ReadWholeFile(SaveSlots::ReadSlot(2).Thumbnail), "old picture");

    auto layers = SaveSlots::ThumbnailLayers(AtLine(6).Stage, resources);
    SaveSlots::WriteSlot(2, AtLine(6), "2027/01/03 21:40", layers);
    std::string name = SaveSlots::ReadSlot(2).Thumbnail.filename().string();
    EXPECT_EQ(name.find("SaveSlot"), std::string::npos) << name;
    EXPECT_TRUE(name.starts_with(JsonClient::FilePathOf(SaveSlots::SlotKey(2), true).stem().string() + "-")) << name;
    EXPECT_TRUE(std::filesystem::exists(folder / "SaveSlot02-00000000000000aa.png")) << "the previous generation's";
    SaveSlots::WriteSlot(2, AtLine(7), "2027/01/03 21:41", layers);
    EXPECT_FALSE(std::filesystem::exists(folder / "SaveSlot02-00000000000000aa.png"));
}

TEST_F(SaveSlotsTest, ASlotKeepsItsSnapshotDateAndAThumbnailOfTheStage)
{
    EXPECT_EQ(SaveSlots::ReadSlot(3).State, SaveSlots::SlotState::Empty);
    ReadingSnapshot snapshot = AtLine(12);
    auto layers = SaveSlots::ThumbnailLayers(snapshot.Stage, resources);
    ASSERT_EQ(layers.size(), 2u);  // the background picture, the portrait over it
    EXPECT_FALSE(layers[0].File.empty());
    SaveSlots::WriteSlot(3, snapshot, "2027/01/03 21:40", layers);
    SaveSlots::SlotInfo slot = SaveSlots::ReadSlot(3);
    ASSERT_EQ(slot.State, SaveSlots::SlotState::Saved);
    EXPECT_EQ(*slot.Snapshot, snapshot);
    EXPECT_EQ(slot.SavedAt, "2027/01/03 21:40");
    ASSERT_FALSE(slot.Thumbnail.empty());
    auto size = engine::PngSize(engine::ReadWholeFile(slot.Thumbnail));
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (std::pair{SaveSlots::ThumbnailWidth, SaveSlots::ThumbnailHeight}));

    // Overwritten: the new snapshot and picture; the old picture stays for
    // the previous generation only, and a third save removes it.
    SaveSlots::WriteSlot(3, AtLine(13), "2027/01/03 21:41", layers);
    std::filesystem::path second = SaveSlots::ReadSlot(3).Thumbnail;
    EXPECT_NE(second, slot.Thumbnail);
    EXPECT_TRUE(std::filesystem::exists(slot.Thumbnail));
    SaveSlots::WriteSlot(3, AtLine(14), "2027/01/03 21:42", layers);
    EXPECT_FALSE(std::filesystem::exists(slot.Thumbnail));
    EXPECT_EQ(SaveSlots::ReadSlot(3).Snapshot->LineID, 14);
    EXPECT_EQ(SaveSlots::ReadSlot(4).State, SaveSlots::SlotState::Empty);  // other slots untouched

    SaveSlots::DeleteSlot(3);
    EXPECT_EQ(SaveSlots::ReadSlot(3).State, SaveSlots::SlotState::Empty);
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_THROW(SaveSlots::SlotKey(SaveSlots::SlotCount + 1), std::out_of_range);
    EXPECT_EQ(SaveSlots::SlotKey(0), "QuickSave");
    EXPECT_EQ(SaveSlots::SlotKey(7), "SaveSlot07");
}

TEST_F(SaveSlotsTest, ADamagedOrNewerSlotShowsAsDamagedWithTheReason)
{
    engine::LogCapture log;
    std::string newer = ToJson(AtLine(1));
    newer.replace(newer.find("\"version\":1"), 11, "\"version\":9");
    JsonClient::Save(SaveSlots::SlotKey(5), ProgressRecord{newer, "2030/01/01 00:00", ""}, true);
    JsonClient::Save(SaveSlots::SlotKey(6), ProgressRecord{"{\"version\":1,\"chapter\"", "", ""}, true);
    SaveSlots::SlotInfo future = SaveSlots::ReadSlot(5);
    EXPECT_EQ(future.State, SaveSlots::SlotState::Damaged);
    EXPECT_NE(future.Problem.find("newer than this game"), std::string::npos) << future.Problem;
    EXPECT_EQ(future.SavedAt, "2030/01/01 00:00");
    SaveSlots::SlotInfo broken = SaveSlots::ReadSlot(6);
    EXPECT_EQ(broken.State, SaveSlots::SlotState::Damaged);
    EXPECT_NE(broken.Problem.find("not valid JSON"), std::string::npos) << broken.Problem;
    // A thumbnail name that leaves the folder is not followed.
    JsonClient::Save(SaveSlots::SlotKey(7), ProgressRecord{ToJson(AtLine(2)), "", "../preferences.json"}, true);
    EXPECT_TRUE(SaveSlots::ReadSlot(7).Thumbnail.empty());
}

}  // namespace
}  // namespace oboro

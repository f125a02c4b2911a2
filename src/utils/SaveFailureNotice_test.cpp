#include "utils/SaveFailureNotice.h"

#include <gtest/gtest.h>

#include "engine/core/FrameDriver.h"
#include "engine/storage/StoredFile.h"

namespace oboro {
namespace {

// A run of failing writes is told once, however many writes fail; a new
// failure after saving worked again is told again.
TEST(SaveFailureNotice, ShownOnceWhenSavingStartsFailingAndAgainOnlyAfterItWorked)
{
    engine::StoredFileWrites::Clear();
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    world.RegisterScene("Start", [](engine::Scene& scene) { SaveFailureNotice::Build(scene); });
    world.LoadSceneAsync("Start", engine::LoadMode::Single);
    driver.Step(2);
    SaveFailureNotice& notice = SaveFailureNotice::I(world);
    EXPECT_FALSE(notice.IsShown());

    engine::StoredFileWrites::NoteFailed("/data/preferences.json");
    driver.Step();
    EXPECT_TRUE(notice.IsShown());
    driver.Advance(SaveFailureNotice::ShownSeconds + 0.1);
    EXPECT_FALSE(notice.IsShown());
    // Still failing, more files failing: nothing more to tell.
    engine::StoredFileWrites::NoteFailed("/data/AppData/123.txt");
    driver.Advance(10);
    EXPECT_FALSE(notice.IsShown());

    engine::StoredFileWrites::NoteWritten("/data/preferences.json");
    engine::StoredFileWrites::NoteWritten("/data/AppData/123.txt");
    driver.Step();
    engine::StoredFileWrites::NoteFailed("/data/preferences.json");
    driver.Step();
    EXPECT_TRUE(notice.IsShown());
    // Saving works again: the notice goes at once.
    engine::StoredFileWrites::NoteWritten("/data/preferences.json");
    driver.Step();
    EXPECT_FALSE(notice.IsShown());
    engine::StoredFileWrites::Clear();
}

}  // namespace
}  // namespace oboro

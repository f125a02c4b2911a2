#include "utils/ScreenCapturer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/FrameDriver.h"
#include "engine/platform/ScreenCapture.h"
#include "engine/render/FrameCapture.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"

namespace oboro {
namespace {

class ScreenCapturerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.Services.Capture = &capture;
        world.SetContext(&context);
        // The recording capture writes its pictures at the end of each frame.
        loop.AddStageCallback(engine::FrameStage::EndOfFrame, [this] {
            if (writes) capture.EndFrame();
        });
    }

    engine::TemporaryFolder folder;
    engine::RecordingScreenCapture capture{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    bool writes = true;
    GameContext context;
    engine::World world{loop};
    const GameServices& services = context.Services;
};

TEST_F(ScreenCapturerTest, AnOldPictureIsReplacedAndThePathFollowsTheDataFolder)
{
    std::filesystem::path file = folder.Path() / "ScreenShot.png";
    EXPECT_EQ(ScreenCapturer::FileName(services), file);
    std::ofstream(file) << "left from an earlier run";
    engine::Task<std::string> shot = ScreenCapturer::CreateScreenShot(world);
    driver.RunUntilDone(shot);
    EXPECT_EQ(shot.Result(), file.string());
    EXPECT_EQ(capture.Requested().size(), 1u);
    EXPECT_NE(std::filesystem::file_size(file), std::string("left from an earlier run").size()) << "a new picture";
}

TEST_F(ScreenCapturerTest, ACaptureThatNeverAppearsEndsWithAnErrorAndAHoldDelaysTheNext)
{
    writes = false;
    engine::Task<std::string> shot = ScreenCapturer::CreateScreenShot(world);
    driver.Advance(ScreenCapturer::TimeoutSeconds + 0.1);
    ASSERT_TRUE(shot.IsFaulted());
    try {
        shot.Result();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("not written"), std::string::npos) << error.what();
    }

    writes = true;
    std::optional<ScreenCapturer::Hold> hold(std::in_place, world);
    engine::Task<std::string> next = ScreenCapturer::CreateScreenShot(world);
    driver.Step(10);
    EXPECT_FALSE(next.IsCompleted()) << "a share still posting keeps its picture";
    hold.reset();
    driver.RunUntilDone(next);
    EXPECT_FALSE(next.IsFaulted());
}

// A wider window loses its black bands; a taller one shows more of the
// canvas above and below (up to 9:21), which the shot keeps, and loses only
// what is black beyond that.
TEST(CropToCanvas, AWindowKeepsWhatItShowsAndLosesItsBlackBandsOnly)
{
    struct Case {
        engine::PixelSize Window;
        engine::PixelSize Picture;
    };
    for (Case c : {Case{{800, 960}, {540, 960}}, Case{{540, 1200}, {540, 1200}}, Case{{540, 1400}, {540, 1260}},
                   Case{{540, 960}, {540, 960}}}) {
        engine::PixelBuffer buffer;
        buffer.Size = c.Window;
        buffer.Pixels.assign(static_cast<std::size_t>(c.Window.Width) * c.Window.Height, 0xFF000000u);
        engine::CanvasViewport viewport = engine::CanvasViewport::Fit(c.Window);
        // Mark the canvas's corners so that the crop can be checked.
        buffer.Pixels[static_cast<std::size_t>(viewport.Top()) * c.Window.Width + viewport.Left()] = 0xFFFF0000u;
        buffer.Pixels[static_cast<std::size_t>(viewport.Bottom() - 1) * c.Window.Width + viewport.Right() - 1] =
            0xFF00FF00u;
        engine::CropToCanvas(buffer, viewport);
        EXPECT_EQ(buffer.Size, c.Picture) << c.Window.Width << "x" << c.Window.Height;
        EXPECT_EQ(buffer.At(0, 0), 0xFFFF0000u);
        EXPECT_EQ(buffer.At(c.Picture.Width - 1, c.Picture.Height - 1), 0xFF00FF00u);
    }
}


// With a full or read-only folder every capture fails. Each used to wait
// out the time limit and end in an error of its own besides the capture's
// line; now each ends at once, and the run of failures is logged once.
TEST(ScreenCapturerFailing, AFolderThatCannotBeWrittenEndsEachCaptureAtOnceAndIsLoggedOnce)
{
    engine::TemporaryFolder folder;
    engine::WriteFileAtomically(folder / "file", "a file where the data folder's parent should be");
    engine::RecordingScreenCapture capture{folder / "file" / "data"};
    GameContext context;
    context.Services.Capture = &capture;
    engine::FrameLoop loop;
    engine::World world{loop};
    world.SetContext(&context);
    engine::DeterministicDriver driver{loop};
    loop.AddStageCallback(engine::FrameStage::EndOfFrame, [&capture] {
        try {
            capture.EndFrame();
        } catch (const std::system_error&) {
        }
    });
    engine::LogCapture log;
    for (int shot = 0; shot < 3; ++shot) {
        engine::Task<std::string> task = ScreenCapturer::CreateScreenShot(world);
        driver.Step(3);
        ASSERT_TRUE(task.IsFaulted()) << "shot " << shot;
        EXPECT_THROW(task.Result(), ScreenCapturer::WriteFailed);
    }
    int errors = 0;
    for (const engine::LogLine& line : log.Lines()) {
        errors += line.Level == engine::LogLevel::Error ? 1 : 0;
    }
    EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace oboro

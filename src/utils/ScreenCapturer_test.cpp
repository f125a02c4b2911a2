#include "utils/ScreenCapturer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/FrameDriver.h"
#include "engine/platform/ScreenCapture.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/GameServices.h"

namespace oboro {
namespace {

class ScreenCapturerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameServices services;
        services.Capture = &capture;
        UseGameServices(services);
        // The recording capture writes its pictures at the end of each frame.
        loop.AddStageCallback(engine::FrameStage::EndOfFrame, [this] {
            if (writes) capture.EndFrame();
        });
    }
    void TearDown() override { UseGameServices({}); }

    engine::TemporaryFolder folder;
    engine::RecordingScreenCapture capture{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    bool writes = true;
};

TEST_F(ScreenCapturerTest, AnOldPictureIsReplacedAndThePathFollowsTheDataFolder)
{
    std::filesystem::path file = folder.Path() / "ScreenShot.png";
    EXPECT_EQ(ScreenCapturer::FileName(), file);
    std::ofstream(file) << "left from an earlier run";
    engine::Task<std::string> shot = ScreenCapturer::CreateScreenShot();
    driver.RunUntilDone(shot);
    EXPECT_EQ(shot.Result(), file.string());
    EXPECT_EQ(capture.Requested().size(), 1u);
    EXPECT_NE(std::filesystem::file_size(file), std::string("left from an earlier run").size()) << "a new picture";
}

TEST_F(ScreenCapturerTest, ACaptureThatNeverAppearsEndsWithAnErrorAndAHoldDelaysTheNext)
{
    writes = false;
    engine::Task<std::string> shot = ScreenCapturer::CreateScreenShot();
    driver.Advance(ScreenCapturer::TimeoutSeconds + 0.1);
    ASSERT_TRUE(shot.IsFaulted());
    try {
        shot.Result();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("not written"), std::string::npos) << error.what();
    }

    writes = true;
    std::optional<ScreenCapturer::Hold> hold(std::in_place);
    engine::Task<std::string> next = ScreenCapturer::CreateScreenShot();
    driver.Step(10);
    EXPECT_FALSE(next.IsCompleted()) << "a share still posting keeps its picture";
    hold.reset();
    driver.RunUntilDone(next);
    EXPECT_FALSE(next.IsFaulted());
}

}  // namespace
}  // namespace oboro

/*
 * Checks which file names a capture accepts, and that the recording version writes a loadable
 * picture at the end of the frame and not before. Real files are used, inside a temporary folder.
 */
#include "engine/platform/ScreenCapture.h"

#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using namespace std::string_literals;

TEST(ScreenCapture, OnlyAPlainPngFileNameIsAccepted)
{
    for (const char* name : {"ScreenShot.png", "shot-2.PNG", "画面.png", "a.b.png"}) {
        EXPECT_NO_THROW(CheckCaptureFileName(name)) << name;
    }
    // The names are std::string, and one uses the s suffix, so that the zero byte and what follows
    // it are kept; a plain C string would end at "Screen". Several names have more than one fault,
    // and the expected reason is the one checked first.
    const std::pair<std::string, const char*> refused[] = {
        {"", "empty"},
        {"AppData/ScreenShot.png", "folder"},
        {"/tmp/ScreenShot.png", "folder"},
        {"../ScreenShot.png", "folder"},
        {"..", "starts with '.'"},
        {".png", "starts with '.'"},
        {"..\\ScreenShot.png", "backslash"},
        {"Screen\0Shot.png"s, "control character"},
        {"Screen\nShot.png", "control character"},
        {"\xFF.png", "UTF-8"},
        {std::string(197, 'a') + ".png", "longer than 200"},
        {"ScreenShot.jpg", "does not end in .png"},
        {"ScreenShot", "does not end in .png"},
    };
    TemporaryFolder folder;
    RecordingScreenCapture capture(folder.Path());
    for (const auto& [name, reason] : refused) {
        try {
            capture.RequestCapture(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // None of the refused names got as far as the recording hook.
    EXPECT_TRUE(capture.Requested().empty());
}

TEST(RecordingScreenCapture, ThePictureAppearsAtTheEndOfTheFrameAndReplacesAnOldOne)
{
    TemporaryFolder folder;
    // This subfolder does not exist yet, so EndFrame has to create it.
    const auto dataFolder = folder / "data";
    RecordingScreenCapture capture(dataFolder);
    const auto file = capture.RequestCapture("ScreenShot.png");
    capture.RequestCapture("ScreenShot.png");
    EXPECT_EQ(file, dataFolder / "ScreenShot.png");
    // Both requests are remembered, but the repeated path is queued once.
    EXPECT_EQ(capture.Requested().size(), 2u);
    EXPECT_EQ(capture.Pending(), std::vector<std::filesystem::path>{file});
    EXPECT_FALSE(std::filesystem::exists(file));

    capture.EndFrame();
    EXPECT_TRUE(capture.Pending().empty());
    // Decoding the file with SDL_image shows that it is a real picture and not just some bytes
    // under the right name.
    SDL_Surface* picture = IMG_Load(file.c_str());
    ASSERT_NE(picture, nullptr) << IMG_GetError();
    EXPECT_EQ(picture->w, 1);
    EXPECT_EQ(picture->h, 1);
    SDL_FreeSurface(picture);

    // Puts other content under the same name, to show that a later capture overwrites it.
    WriteFileAtomically(file, "an older picture");
    capture.RequestCapture("ScreenShot.png");
    capture.EndFrame();
    EXPECT_NE(ReadWholeFile(file), "an older picture");
    // The first entry listed in the folder must be the picture, not a temporary file from the
    // atomic write.
    EXPECT_EQ(std::filesystem::directory_iterator(dataFolder)->path(), file);
}

}  // namespace
}  // namespace engine

// The real program in an X window under Xvfb: it opens the title, and the
// window shows what the headless game draws.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "GameHarness.h"
#include "engine/render/RenderTarget.h"
#include "engine/storage/TemporaryFolder.h"
#include "title/TitleSceneManager.h"

namespace oboro::testing {
namespace {

bool HaveProgram(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Rgb {
    int R, G, B;
};
Rgb ToRgb(std::uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// Canvas pixels of a half-size picture.
template <class Predicate>
int Count(const engine::PixelBuffer& picture, engine::CanvasRect rect, Predicate predicate)
{
    float scale = static_cast<float>(picture.Size.Width) / 1080;
    int count = 0;
    for (int y = static_cast<int>(rect.Y * scale); y < static_cast<int>((rect.Y + rect.Height) * scale); ++y) {
        for (int x = static_cast<int>(rect.X * scale); x < static_cast<int>((rect.X + rect.Width) * scale); ++x) {
            count += predicate(ToRgb(picture.At(x, y))) ? 1 : 0;
        }
    }
    return count;
}

bool IsLanternButton(Rgb c) { return std::abs(c.R - 219) < 12 && std::abs(c.G - 115) < 12 && std::abs(c.B - 46) < 12; }
bool IsNameInk(Rgb c) { return c.R > 235 && c.G > 215 && c.B > 170 && c.B < 215; }

TEST(TitleWindowTest, TheRealWindowUnderXvfbOpensTheTitle)
{
    if (!HaveProgram("xvfb-run") || !HaveProgram("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb); the window test needs it";
    }
    engine::TemporaryFolder folder;
    std::filesystem::path shot = folder.Path() / "title.png";
    std::string command = "SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 720x1280x24' " + std::string(OBORO_PROGRAM) +
                          " --data-dir " + (folder.Path() / "data").string() + " --frames 30 --screenshot " +
                          shot.string() + " > " + (folder.Path() / "log.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    engine::PixelBuffer window = engine::LoadPicture(shot);
    ASSERT_EQ(window.Size, (engine::PixelSize{540, 960}));

    // The start button, lantern orange, and the name in warm white.
    EXPECT_GT(Count(window, {260, 1290, 560, 30}, IsLanternButton), 3000) << "the start button, in its middle";
    EXPECT_GT(Count(window, {160, 120, 760, 200}, IsNameInk), 2000) << "the game's name";

    // The same frame headless, in-process: the window draws exactly that.
    engine::TemporaryFolder data;
    GameHarness game(data.Path(), {540, 960}, false);
    game.Start();
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    game.Step(3);
    engine::PixelBuffer headless = game.App().Target().ReadPixels();
    // Above the banner strip: whether the banner has come up yet depends on
    // how fast the program started (the network loads in real time).
    std::size_t aboveBanner = static_cast<std::size_t>(window.Size.Width) * (window.Size.Height * (1920 - 168) / 1920);
    int differing = 0;
    for (std::size_t i = 0; i < aboveBanner && i < headless.Pixels.size() && i < window.Pixels.size(); ++i) {
        differing += (headless.Pixels[i] & 0xFFFFFF) != (window.Pixels[i] & 0xFFFFFF) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    std::filesystem::copy_file(shot, std::filesystem::temp_directory_path() / "oboro-title-xvfb.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace oboro::testing

#include "engine/resources/Thumbnail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/RenderTarget.h"
#include "engine/storage/Files.h"
#include "engine/storage/TemporaryFolder.h"

namespace engine {
namespace {

// A picture kept for thumbnails is drawn from memory: its file may be gone.
// Pictures of one size push out only pictures of that size, so the
// portraits of a scene never push out the background decoded ahead.
TEST(ThumbnailPicturesTest, PicturesOfOneSizeReplaceOnlyEachOther)
{
    TemporaryFolder folder;
    auto write = [&](const std::string& name, std::uint32_t colour) {
        PixelBuffer pixels{{64, 64}, std::vector<std::uint32_t>(64 * 64, colour)};
        std::filesystem::path file = folder.Path() / name;
        WriteFileAtomically(file, EncodePng(pixels));
        return file;
    };
    const Vector2 canvas{1080, 1920};
    auto background = [&](const std::filesystem::path& file) { return ThumbnailLayer{file, {}, 0, 0, 1080, 1920, 1}; };
    auto portrait = [&](const std::filesystem::path& file) { return ThumbnailLayer{file, {}, 60, 240, 960, 1440, 1}; };
    std::filesystem::path shown = write("Shown.png", 0xFF204060);
    std::filesystem::path next = write("Next.png", 0xFF406080);
    std::vector<std::filesystem::path> portraits;
    for (int i = 0; i < 4; ++i) {
        portraits.push_back(write("Portrait" + std::to_string(i) + ".png", 0xFF808080 + static_cast<std::uint32_t>(i)));
    }

    ThumbnailPictures pictures(2);
    std::vector<ThumbnailLayer> backgrounds = {background(shown), background(next)};
    pictures.Prepare(backgrounds, canvas, 270, 480);
    for (const std::filesystem::path& file : portraits) {
        std::vector<ThumbnailLayer> layers = {portrait(file)};
        pictures.Prepare(layers, canvas, 270, 480);
    }
    std::filesystem::remove(shown);
    std::filesystem::remove(next);
    std::filesystem::remove(portraits[0]);
    for (const ThumbnailLayer& layer : {background(shown), background(next), portrait(portraits[3])}) {
        std::vector<ThumbnailLayer> layers = {layer};
        EXPECT_NO_THROW(ComposeThumbnailPng(layers, canvas, 270, 480, &pictures)) << layer.File;
    }
    std::vector<ThumbnailLayer> pushedOut = {portrait(portraits[0])};
    EXPECT_THROW(ComposeThumbnailPng(pushedOut, canvas, 270, 480, &pictures), std::runtime_error);
}

}  // namespace
}  // namespace engine

#include "engine/app/Application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/Widgets.h"

namespace engine {
namespace {

// A folder of twelve 256 x 256 pictures, Backgrounds/B0 .. B11.
void WritePictures(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "Backgrounds");
    for (int i = 0; i < 12; ++i) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, static_cast<Uint8>(i * 20), 80, 160));
        IMG_SavePNG(surface, (folder / ("Backgrounds/B" + std::to_string(i) + ".png")).c_str());
        SDL_FreeSurface(surface);
    }
}

Image& AddPicture(Scene& scene, SpriteCache& sprites, const std::string& path)
{
    GameObject& root = scene.CreateObject(path);
    root.AddComponent<Canvas>();
    auto& image = root.CreateChild("Picture").AddComponent<Image>();
    image.SetSprite(&sprites.Load(path));
    return image;
}

TEST(ApplicationResourcesTest, PicturesOfUnloadedScenesAreFreedSoThirtyRestartsStayFlat)
{
    TemporaryFolder resources;
    TemporaryFolder data;
    WritePictures(resources.Path());
    const char* arguments[] = {"game", "--headless", "--data-dir", data.Path().c_str()};
    Application application(ApplicationOptions::Parse(4, arguments, resources.Path()));
    SpriteCache& sprites = application.Sprites();
    World& world = application.GetWorld();
    int restart = 0;
    world.RegisterScene("Title", [&](Scene& scene) { AddPicture(scene, sprites, "Backgrounds/B0"); });
    // Every run of the story shows three pictures of its own.
    world.RegisterScene("Story", [&](Scene& scene) {
        for (int i = 0; i < 3; ++i) {
            AddPicture(scene, sprites, "Backgrounds/B" + std::to_string(1 + (restart * 3 + i) % 11));
        }
    });
    application.LoadFirstScene("Title");
    application.StepFrames(3);
    const Sprite& first = sprites.Load("Backgrounds/B1");
    std::size_t most = 0;
    for (restart = 0; restart < 30; ++restart) {
        world.LoadSceneAsync("Story", LoadMode::Single);
        application.StepFrames(90);
        most = std::max(most, sprites.ResidentCount());
        world.LoadSceneAsync("Title", LoadMode::Single);
        application.StepFrames(90);
        most = std::max(most, sprites.ResidentCount());
    }
    EXPECT_EQ(sprites.Count(), 12u) << "every picture was loaded at some point";
    EXPECT_LE(most, 4u) << "never more than one screen's pictures and the one being left";
    EXPECT_EQ(sprites.ResidentCount(), 1u) << "back on the title, only its picture is held";
    EXPECT_EQ(sprites.ResidentBytes(), 256u * 256u * 4u);

    // A sprite whose texture was freed is still a good sprite: shown again,
    // it is made again.
    ASSERT_EQ(first.Texture, nullptr);
    Scene* title = world.GetSceneByName("Title");
    title->RootObjects().front()->GetComponentInChildren<Image>()->SetSprite(&first);
    application.StepFrames(1);
    EXPECT_NE(first.Texture, nullptr);
}

TEST(ApplicationResourcesTest, WithoutDrawingOnlyACaptureOrAScreenshotDraws)
{
    TemporaryFolder resources;
    TemporaryFolder data;
    WritePictures(resources.Path());
    const char* arguments[] = {"game", "--headless", "--no-draw", "--data-dir", data.Path().c_str()};
    Application application(ApplicationOptions::Parse(5, arguments, resources.Path()));
    Image* image = nullptr;
    application.GetWorld().RegisterScene("Title", [&](Scene& scene) {
        image = &AddPicture(scene, application.Sprites(), "Backgrounds/B0");
    });
    application.LoadFirstScene("Title");
    application.StepFrames(3);
    image->SetColor({1, 0, 0, 1});
    application.StepFrames(3);
    EXPECT_EQ(application.Renderer().DrawnFrames(), 0u);
    // Nothing drawn, nothing decoded: the picture knows its size from the file.
    EXPECT_EQ(application.Sprites().ResidentCount(), 0u);
    EXPECT_EQ(image->GetSprite()->Width, 256);
    std::filesystem::path file = application.Capture().RequestCapture("shot.png");
    application.StepFrames(2);
    EXPECT_EQ(application.Renderer().DrawnFrames(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(application.Sprites().ResidentCount(), 1u) << "decoded for the frame that was drawn";

    const char* windowed[] = {"game", "--no-draw", "--data-dir", data.Path().c_str()};
    EXPECT_THROW(ApplicationOptions::Parse(4, windowed, resources.Path()), std::invalid_argument);
}

}  // namespace
}  // namespace engine

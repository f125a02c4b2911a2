#include "engine/app/Application.h"
#include "engine/app/AllocatorTuning.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/audio/AudioTestFiles.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/Widgets.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// With glibc the allocator's settings are made at static initialisation:
// without them freed pictures stay with the process (about 14 MB more at
// the peak of the whole story at 540 x 960).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OBORO_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OBORO_SANITIZER_ALLOCATOR 1
#endif

TEST(AllocatorTuningTest, TheSettingsAreMadeWhereTheLibraryIsGlibc)
{
#if defined(__GLIBC__) && !defined(OBORO_SANITIZER_ALLOCATOR)
    EXPECT_TRUE(AllocatorTuned());
    // A large block freed raises glibc's own threshold for mapping blocks
    // apart; with the fixed threshold a picture-sized block is still mapped
    // apart, so its pages go back when it is freed.
    // (Written to through volatile, so that neither pair is optimised away.)
    auto* large = static_cast<volatile char*>(std::malloc(std::size_t{8} << 20));
    large[0] = 1;
    std::free(const_cast<char*>(large));
    std::size_t before = mallinfo2().hblkhd;
    auto* block = static_cast<volatile char*>(std::malloc(std::size_t{1} << 20));
    block[0] = 1;
    std::size_t mapped = mallinfo2().hblkhd - before;
    std::free(const_cast<char*>(block));
    EXPECT_GE(mapped, std::size_t{1} << 20);
#else
    // No glibc, or the sanitizer's allocator in its place: nothing to set.
    EXPECT_FALSE(AllocatorTuned());
#endif
}

// The returned Image belongs to an object of the scene, so a caller that keeps its address may use
// it only while that scene is loaded.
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
            // Restart 0 takes B1 to B3, and the last one, 29, wraps round: 87, 88 and 89 modulo 11
            // are 10, 0 and 1, giving B11, B1 and B2.
            AddPicture(scene, sprites, "Backgrounds/B" + std::to_string(1 + (restart * 3 + i) % 11));
        }
    });
    application.LoadFirstScene("Title");
    application.StepFrames(3);
    // Taken before the first story run and used again after the last. This relies on the cache
    // keeping the sprite entry at the same address while its texture comes and goes.
    const Sprite& first = sprites.Load("Backgrounds/B1");
    std::size_t most = 0;
    for (restart = 0; restart < 30; ++restart) {
        world.LoadSceneAsync("Story", LoadMode::Single);
        application.StepFrames(90);
        // Sampled after each of the two scene changes, so a picture that outlives its scene shows
        // up in the peak even if it is freed later.
        most = std::max(most, sprites.ResidentCount());
        world.LoadSceneAsync("Title", LoadMode::Single);
        application.StepFrames(90);
        most = std::max(most, sprites.ResidentCount());
    }
    EXPECT_EQ(sprites.Count(), 12u) << "every picture was loaded at some point";
    EXPECT_LE(most, 4u) << "never more than one screen's pictures and the one being left";
    EXPECT_EQ(sprites.ResidentCount(), 1u) << "back on the title, only its picture is held";
    // Drawn at the 540 x 960 window's half scale, it is kept at that size.
    EXPECT_EQ(sprites.ResidentBytes(), 128u * 128u * 4u);

    // A sprite whose texture was freed is still a good sprite: shown again,
    // it is made again.
    ASSERT_EQ(first.Texture, nullptr);
    // The title's first root is the canvas made by AddPicture, with the Image on its child. One
    // frame must be drawn before the texture can be expected back.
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
    // The pointer is filled when the scene is built, so it is null until LoadFirstScene has run.
    application.GetWorld().RegisterScene("Title", [&](Scene& scene) {
        image = &AddPicture(scene, application.Sprites(), "Backgrounds/B0");
    });
    application.LoadFirstScene("Title");
    application.StepFrames(3);
    // A changed colour would call for a new frame if drawing were on; the count of drawn frames
    // must stay at 0 all the same.
    image->SetColor({1, 0, 0, 1});
    application.StepFrames(3);
    EXPECT_EQ(application.Renderer().DrawnFrames(), 0u);
    // Nothing drawn, nothing decoded: the picture knows its size from the file.
    EXPECT_EQ(application.Sprites().ResidentCount(), 0u);
    EXPECT_EQ(image->GetSprite()->Width, 256);
    // The path is known at the request, but the file is expected after the steps. Two steps with
    // one drawn frame show that drawing stops again once the capture is served.
    std::filesystem::path file = application.Capture().RequestCapture("shot.png");
    application.StepFrames(2);
    EXPECT_EQ(application.Renderer().DrawnFrames(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(application.Sprites().ResidentCount(), 1u) << "decoded for the frame that was drawn";

    // Leaving out --headless is the point here: --no-draw with a window is refused while the
    // options are parsed.
    const char* windowed[] = {"game", "--no-draw", "--data-dir", data.Path().c_str()};
    EXPECT_THROW(ApplicationOptions::Parse(4, windowed, resources.Path()), std::invalid_argument);
}

void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be loaded right after.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Gives the first match in the order of Playing, or nothing once the sound has left the model,
// which is how a played-out click looks.
std::optional<SoundState> Sounding(const AudioManager& audio, std::string_view key)
{
    for (const SoundState& state : audio.Playing()) {
        if (state.Key == key) {
            return state;
        }
    }
    return std::nullopt;
}

// SDL's audio thread wakes for every buffer while its device is open, even
// when it only mixes silence; after two seconds without a sound the device
// is closed, and the next sound opens it again and plays in full.
TEST(ApplicationAudioTest, TheDeviceSleepsThroughSilenceAndWakesForTheNextSound)
{
    TemporaryFolder resources;
    TemporaryFolder data;
    WriteFile(resources.Path() / "SE/Click.wav", testing::WaveToneSeconds(0.2));
    WriteFile(resources.Path() / "BGM/Theme.wav", testing::WaveToneSeconds(2.0));
    const char* arguments[] = {"game", "--headless", "--data-dir", data.Path().c_str()};
    Application application(ApplicationOptions::Parse(4, arguments, resources.Path()));
    AudioManager& audio = application.Audio();
    ASSERT_NE(audio.Backend(), AudioBackend::Silent) << "the dummy driver at least";
    application.GetWorld().RegisterScene("Quiet", [](Scene& scene) { scene.CreateObject("Nothing"); });
    application.LoadFirstScene("Quiet");
    // Music loaded while the device is open must still play after it slept.
    audio.Preload(AudioGroup::Music, "BGM/Theme");
    const auto steps = [](double seconds) { return static_cast<int>(std::lround(seconds * 60)); };

    // The first round counts the silence from the preload, the second from the StopAll at the end
    // of the first round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "after start" : "after sounds played");
        // 2 s are 120 steps: after 114 of them 0.1 s is left, within the 0.2 checked below, and 7
        // more make 121, just past the limit.
        application.StepFrames(steps(AudioManager::IdleSecondsBeforeSleep) - 6);
        EXPECT_FALSE(audio.IsDeviceAsleep()) << "not before two seconds of silence";
        EXPECT_LT(application.Loop().SecondsUntilDue(), 0.2) << "the loop wakes for the closing";
        application.StepFrames(7);
        EXPECT_TRUE(audio.IsDeviceAsleep());
        EXPECT_TRUE(std::isinf(application.Loop().SecondsUntilDue())) << "then nothing is due";

        int completions = 0;
        // In the first round the click still has to be loaded; in the second both clips come from
        // the cache, so the device has to be opened by the playing itself.
        audio.PlayEffect("SE/Click", {.OnComplete = [&] { ++completions; }});
        audio.PlayMusic("BGM/Theme", {.Loop = Looping::Once});
        application.StepFrames(1);
        EXPECT_FALSE(audio.IsDeviceAsleep());
        const std::optional<SoundState> click = Sounding(audio, "SE/Click");
        ASSERT_TRUE(click.has_value());
        ASSERT_GE(click->Channel, 0);
        EXPECT_EQ(Mix_Playing(click->Channel), 1) << "the mixer plays it on the opened device";
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        // Played out, its channel comes back and the next click takes one.
        application.StepFrames(steps(0.3));
        // The 18 steps cover the click's 0.2 s but not the music's 2 s, so the effect has
        // completed once while the music goes on.
        EXPECT_EQ(completions, 1);
        audio.PlayEffect("SE/Click");
        application.StepFrames(1);
        ASSERT_TRUE(Sounding(audio, "SE/Click").has_value());
        EXPECT_GE(Sounding(audio, "SE/Click")->Channel, 0);
        EXPECT_FALSE(audio.IsDeviceAsleep()) << "not while the music plays";
        // Empties the model so the next round starts in silence. The action that refers to this
        // round's counter has already run by now.
        audio.StopAll();
    }
}

}  // namespace
}  // namespace engine

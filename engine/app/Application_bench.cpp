// Memory over restarts: the program's resident memory and the sprite
// textures it holds after 30 restarts of a two-screen game whose story
// screen shows three full-screen (1080 x 1920) pictures of its own each run,
// out of eleven. Headless, software renderer; one iteration.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "engine/app/Application.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/Widgets.h"

namespace engine {
namespace {

// Picks the VmRSS line out of the process status, whose figure is in kB, so 204800 becomes 200.
// Without such a file or line the result is -1, which reaches the counters as it is.
double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The six characters skipped are the label; stod passes over the blanks after it and
            // stops at the unit.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

void ShowPicture(Scene& scene, SpriteCache& sprites, const std::string& path)
{
    GameObject& root = scene.CreateObject(path);
    root.AddComponent<Canvas>();
    RectTransform::Require(root).Stretch();
    GameObject& picture = root.CreateChild("Picture");
    RectTransform::Require(picture).Stretch();
    picture.AddComponent<Image>().SetSprite(&sprites.Load(path));
}

void ThirtyRestarts(benchmark::State& state)
{
    TemporaryFolder resources;
    TemporaryFolder data;
    std::filesystem::create_directories(resources.Path() / "Backgrounds");
    // B0 is the title's picture and B1 to B11 are the story's. The red value runs from 0 to 220,
    // which still fits a Uint8.
    for (int i = 0; i < 12; ++i) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, static_cast<Uint8>(i * 20), 60, 120));
        IMG_SavePNG(surface, (resources.Path() / ("Backgrounds/B" + std::to_string(i) + ".png")).c_str());
        SDL_FreeSurface(surface);
    }
    for (auto _ : state) {
        const char* arguments[] = {"bench", "--headless", "--data-dir", data.Path().c_str(), "--size", "1080x1920"};
        Application application(ApplicationOptions::Parse(6, arguments, resources.Path()));
        SpriteCache& sprites = application.Sprites();
        World& world = application.GetWorld();
        int restart = 0;
        world.RegisterScene("Title", [&](Scene& scene) { ShowPicture(scene, sprites, "Backgrounds/B0"); });
        world.RegisterScene("Story", [&](Scene& scene) {
            for (int i = 0; i < 3; ++i) {
                // Restart 0 shows B1, B2 and B3; restart 3 wraps round with B10, B11 and B1. The
                // counter is captured by reference, so the scene uses its value at the time it is
                // built.
                ShowPicture(scene, sprites, "Backgrounds/B" + std::to_string(1 + (restart * 3 + i) % 11));
            }
        });
        application.LoadFirstScene("Title");
        application.StepFrames(3);
        double start = ResidentMegabytes();
        double afterTen = 0;
        for (restart = 0; restart < 30; ++restart) {
            // Read before the eleventh round starts, so it covers ten whole rounds. Comparing it
            // with the final figure tells growth that goes on from early warm-up.
            if (restart == 10) {
                afterTen = ResidentMegabytes();
            }
            world.LoadSceneAsync("Story", LoadMode::Single);
            application.StepFrames(90);
            world.LoadSceneAsync("Title", LoadMode::Single);
            application.StepFrames(90);
        }
        state.counters["rss-start-MB"] = start;
        state.counters["rss-after-10-MB"] = afterTen;
        state.counters["rss-after-30-MB"] = ResidentMegabytes();
        state.counters["textures-MB"] = static_cast<double>(sprites.ResidentBytes()) / (1024.0 * 1024.0);
        state.counters["pictures-held"] = static_cast<double>(sprites.ResidentCount());
    }
}
// The body runs its own thirty rounds, and a second iteration would overwrite the counters of the
// first.
BENCHMARK(ThirtyRestarts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

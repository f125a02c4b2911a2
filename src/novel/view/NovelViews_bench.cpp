// Frame cost of the novel screen's views on the software renderer: a line
// typing over a background that cross-fades through black, with two
// portraits on stage, at the 1080 x 1920 canvas size and in the 540 x 960
// window; and what a fully typed line costs while it waits for a tap.
//
// Each frame is timed whole (update, tweens, drawing); the figures are the
// median and the 99th percentile over the run, in milliseconds, and the
// share of frames that drew anything.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/UiTesting.h"
#include "novel/NovelBenchmarkScenes.h"
#include "novel/view/NovelStageHarness.h"

namespace {

using namespace engine;
using namespace oboro;

const char* const Line = "えっと……納屋の梁の上に、布でくるんだ箱があった。おばあちゃん、毎年お盆にだけそれを下ろしてた。";

struct Stage : NovelStageHarness {
    explicit Stage(PixelSize size)
        : NovelStageHarness(size)
    {
        PutUpBenchmarkStage(views, sprites, templates, {640, 960});
        harness.Driver().Step(2);
    }

    // Steps `frames` frames, timing each one.
    std::vector<double> Run(int frames, const std::function<void(int)>& beforeFrame)
    {
        std::vector<double> times;
        times.reserve(frames);
        for (int i = 0; i < frames; ++i) {
            beforeFrame(i);
            auto start = std::chrono::steady_clock::now();
            harness.Driver().Step();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return times;
    }
};

void Report(benchmark::State& state, std::vector<double> times, std::uint64_t drawn)
{
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["drawn_share"] = static_cast<double>(drawn) / static_cast<double>(times.size());
}

void TypingOverCrossFade(benchmark::State& state)
{
    Stage stage({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    const ObjectTemplate* backgrounds[] = {&stage.templates.Load("Backgrounds/Study"),
                                           &stage.templates.Load("Backgrounds/LampRoom")};
    Task<> line;
    for (auto _ : state) {
        std::uint64_t drawnBefore = stage.harness.Renderer().DrawnFrames();
        // A new line every 2.5 s (1.2 s of typing, then auto), a background
        // change through black every 3 s.
        std::vector<double> times = stage.Run(600, [&](int frame) {
            if (frame % 150 == 0) {
                line = stage.views.Display->SetText(Line, true, false, 0.025f);
            }
            if (frame % 180 == 0) {
                stage.views.Display->SetBackground(backgrounds[(frame / 180) % 2], 1, 1).Forget();
            }
        });
        Report(state, std::move(times), stage.harness.Renderer().DrawnFrames() - drawnBefore);
    }
}
BENCHMARK(TypingOverCrossFade)->Args({1080, 1920})->Args({540, 960})->Iterations(1)->Unit(benchmark::kMillisecond);

void TypedLineWaiting(benchmark::State& state)
{
    Stage stage({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
    Task<> line = stage.views.Display->SetText(Line, false, false, 0.025f);
    stage.harness.Driver().Advance(1.5);
    for (auto _ : state) {
        std::uint64_t drawnBefore = stage.harness.Renderer().DrawnFrames();
        std::vector<double> times = stage.Run(600, [](int) {});
        Report(state, std::move(times), stage.harness.Renderer().DrawnFrames() - drawnBefore);
    }
}
BENCHMARK(TypedLineWaiting)->Args({1080, 1920})->Args({540, 960})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

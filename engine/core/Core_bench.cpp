// Frame-loop overhead and task costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Stream.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

// One frame with 1,000 parked delays (that never end during the run) and
// 1,000 running float tweens.
void FrameWithThousandWaitsAndTweens(benchmark::State& state)
{
    FrameLoop loop;
    DeterministicDriver driver(loop);
    std::vector<Task<>> waits;
    waits.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        waits.push_back([]() -> Task<> { co_await Delay(1e9); }());
    }
    std::vector<float> values(1000);
    for (float& value : values) {
        Tweens::To([&value] { return value; }, [&value](const float& v) { value = v; }, 1.0f, 1.0)
            .SetLoops(-1, LoopType::Yoyo);
    }
    for (auto _ : state) {
        driver.Step();
    }
    benchmark::DoNotOptimize(values.data());
    state.counters["waits"] = static_cast<double>(loop.Waits().Count());
    state.counters["tweens"] = static_cast<double>(loop.Tweens().RunningCount());
}
BENCHMARK(FrameWithThousandWaitsAndTweens);

void EmptyFrame(benchmark::State& state)
{
    FrameLoop loop;
    DeterministicDriver driver(loop);
    for (auto _ : state) {
        driver.Step();
    }
}
BENCHMARK(EmptyFrame);

// Creating a task that parks on a yield, resuming it once and destroying it.
void CreateAndResumeTask(benchmark::State& state)
{
    FrameLoop loop;
    DeterministicDriver driver(loop);
    int resumed = 0;
    auto body = [&resumed]() -> Task<> {
        co_await Yield();
        ++resumed;
    };
    for (auto _ : state) {
        Task<> task = body();
        driver.Step();
        benchmark::DoNotOptimize(task.IsCompleted());
    }
    state.counters["resumed"] = resumed;
}
BENCHMARK(CreateAndResumeTask);

// A task that completes without parking, awaited by another.
void AwaitImmediateTask(benchmark::State& state)
{
    FrameLoop loop;
    auto leaf = [](int i) -> Task<int> { co_return i; };
    for (auto _ : state) {
        auto outer = [&]() -> Task<int> { co_return co_await leaf(1); }();
        benchmark::DoNotOptimize(outer.Result());
    }
}
BENCHMARK(AwaitImmediateTask);

// A stream value that resumes a parked task inside the publish.
void PublishResumesWaiter(benchmark::State& state)
{
    FrameLoop loop;
    Subject<int> subject;
    auto body = [&subject]() -> Task<int> { co_return co_await NextValue(subject); };
    for (auto _ : state) {
        Task<int> task = body();
        subject.OnNext(1);
        benchmark::DoNotOptimize(task.Result());
    }
}
BENCHMARK(PublishResumesWaiter);

}  // namespace
}  // namespace engine

// The lint of the whole shipped story: reading, the story check and the
// exploration of every playthrough (the goal is well under 2 seconds).

#include <benchmark/benchmark.h>

#include "script_tool/Lint.h"

namespace {

void LintShippedStory(benchmark::State& state)
{
    oboro::script_tool::LintReport report;
    for (auto _ : state) {
        report = oboro::script_tool::Lint(OBORO_RESOURCE_DIR);
        benchmark::DoNotOptimize(report.Findings.size());
    }
    state.counters["states"] = static_cast<double>(report.States);
    state.counters["steps"] = static_cast<double>(report.Steps);
}
BENCHMARK(LintShippedStory)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

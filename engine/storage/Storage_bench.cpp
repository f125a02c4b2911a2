// What resource lookups and an end-of-frame preference flush cost.
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"

#include <benchmark/benchmark.h>

namespace engine {
namespace {

// Sets up one text resource that answers at the first extension tried and one that answers only at
// the third. The benchmarks build it before their timed loop, so creating the files is not
// measured.
struct ResourceFixture {
    ResourceFixture()
    {
        std::filesystem::create_directories(folder / "NovelData");
        std::filesystem::create_directories(folder / "Notes");
        WriteFileAtomically(folder / "NovelData/Chapter0.csv", std::string(20000, 'x'));
        WriteFileAtomically(folder / "Notes/Readme.json", "{}");
    }
    TemporaryFolder folder;
};

void ResolveFirstExtension(benchmark::State& state)
{
    ResourceFixture fixture;
    ResourceRoot root(fixture.folder.Path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.Resolve("NovelData/Chapter0", ResourceKind::Text));
    }
}
BENCHMARK(ResolveFirstExtension);

// Looking up a ".json" file as Text costs three stat calls and one realpath, against one of each
// for ResolveFirstExtension.
void ResolveThirdExtension(benchmark::State& state)
{
    ResourceFixture fixture;
    ResourceRoot root(fixture.folder.Path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.Resolve("Notes/Readme", ResourceKind::Text));
    }
}
BENCHMARK(ResolveThirdExtension);

// Makes three stat calls and no realpath. TryResolve is used so that the cost of throwing
// MissingResourceError stays out of the figure.
void ResolveMissing(benchmark::State& state)
{
    ResourceFixture fixture;
    ResourceRoot root(fixture.folder.Path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.TryResolve("NovelData/Chapter9", ResourceKind::Text));
    }
}
BENCHMARK(ResolveMissing);

// Each round resolves, reads and decodes the 20000-byte file again, as the root caches nothing.
void ReadChapterText(benchmark::State& state)
{
    ResourceFixture fixture;
    ResourceRoot root(fixture.folder.Path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(root.ReadText("NovelData/Chapter0"));
    }
}
BENCHMARK(ReadChapterText);

// One changed key in a store of `range(0)` scrambled entries, written at the
// end of the frame: serialise, write, fsync, rename, fsync the folder.
void FlushAfterOneChange(benchmark::State& state)
{
    TemporaryFolder folder;
    PreferenceStore store(folder.Path());
    // Starting from 100000000 keeps the leading number at nine digits, so the keys all have the
    // same length.
    for (int index = 0; index < state.range(0); ++index) {
        store.SetString(std::to_string(100000000 + index) + "070086081", "070086081070086081070086081");
    }
    store.Save();
    int counter = 0;
    for (auto _ : state) {
        // The counter gives a new value each round, so there is a real change to flush. The key is
        // shorter than those above and cannot collide with them.
        store.SetString("070086081", std::to_string(counter++));
        store.FlushIfDirty();
    }
}
BENCHMARK(FlushAfterOneChange)->Arg(10)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine

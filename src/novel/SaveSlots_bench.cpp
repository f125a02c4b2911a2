// A save with its thumbnail, as the writer thread does it for the player's
// save: the picture made from the stage's files (a full-screen background
// and a portrait, decoded straight at the thumbnail's size), encoded as PNG,
// written with the record, atomically, beside the previous generation.
#include <benchmark/benchmark.h>

#include <new>

#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/SaveSlots.h"
#include "utils/JsonClient.h"

namespace {

void SaveSlotWithThumbnail(benchmark::State& state)
{
    engine::TemporaryFolder folder;
    oboro::JsonClient::UseDataFolder(folder.Path());
    engine::ResourceRoot resources(OBORO_RESOURCE_DIR);
    oboro::ReadingSnapshot snapshot;
    snapshot.ChapterPath = "NovelData/Chapter0";
    snapshot.LineID = 18;
    snapshot.Stage.Background = "Backgrounds/Station";
    snapshot.Stage.Portrait = "Characters/Chikage_Normal";
    snapshot.Backlog.assign(20, {"千景", std::string(120, 'x')});
    auto layers = oboro::SaveSlots::ThumbnailLayers(snapshot.Stage, resources);
    // As in the game: the stage's pictures decoded ahead while its line
    // played (state.range(0) == 1), or not (0: a save the moment a new
    // background came up).
    engine::ThumbnailPictures pictures;
    int slot = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            state.PauseTiming();
            pictures.~ThumbnailPictures();
            new (&pictures) engine::ThumbnailPictures();
            state.ResumeTiming();
        } else if (slot == 0) {
            oboro::SaveSlots::PrepareThumbnail(layers, pictures);
        }
        oboro::SaveSlots::WriteSlot(1 + slot++ % oboro::SaveSlots::SlotCount, snapshot, "2027/01/03 21:40", layers,
                                    &pictures);
    }
    state.counters["layers"] = static_cast<double>(layers.size());
}
BENCHMARK(SaveSlotWithThumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The thumbnail alone, to tell the picture from the writes.
void ComposeThumbnail(benchmark::State& state)
{
    engine::ResourceRoot resources(OBORO_RESOURCE_DIR);
    oboro::StageSnapshot stage;
    stage.Background = "Backgrounds/Station";
    stage.Portrait = "Characters/Chikage_Normal";
    auto layers = oboro::SaveSlots::ThumbnailLayers(stage, resources);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::ComposeThumbnailPng(layers, {1080, 1920}, oboro::SaveSlots::ThumbnailWidth,
                                                             oboro::SaveSlots::ThumbnailHeight));
    }
}
BENCHMARK(ComposeThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

#include "engine/audio/AudioManager.h"

#include "engine/audio/AudioTestFiles.h"
#include "engine/core/Log.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace engine {
namespace {

// The per-frame cost of the model: music plus N looping effects, all fading,
// in silent mode so that only the manager's own work is measured.
void AudioManagerUpdate(benchmark::State& state)
{
    LogCapture quiet;
    testing::AudioFolder folder;
    folder.Write("BGM/Theme.wav", testing::WaveToneSeconds(1.0));
    folder.Write("SE/Bell.wav", testing::WaveToneSeconds(0.5));
    AudioManager audio(folder.Resolver(), AudioOutput::Silent);
    audio.PlayMusic("BGM/Theme");
    for (int i = 0; i < state.range(0); ++i) {
        audio.PlayEffect("SE/Bell", {.Loop = Looping::Forever});
    }
    audio.FadeOutAll(1e9);
    for (auto _ : state) {
        audio.Update(1.0 / 60.0);
    }
}
BENCHMARK(AudioManagerUpdate)->Arg(0)->Arg(8)->Arg(32);

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// What the frame pays for a sound asked for ahead, and for playing a sound
// once the device has slept: an effect of the game's own (Ogg Vorbis, 2.5 s),
// on the dummy device. Arg 1: the device sleeps before each preload (it is
// opened again off the frame thread); arg 0: it stays open.
void AudioPreloadOnTheFrameThread(benchmark::State& state)
{
    LogCapture quiet;
    const std::filesystem::path effect =
        std::filesystem::path(__FILE__).parent_path() / "../../resources/SE/Wind.ogg";
    AudioManager audio([&](std::string_view) { return effect; });
    const bool asleep = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        audio.FinishDecodes();
        audio.Update(AudioManager::IdleSecondsBeforeSleep + 1.0);
        audio.FinishDecodes();
        audio.ReleaseUnusedClips(0.0);
        if (!asleep) {
            audio.PlayEffect("SE/Wind");
            audio.Update(1.0 / 60.0);
            audio.StopAll();
            audio.ReleaseUnusedClips(0.0);
        }
        state.ResumeTiming();
        audio.Preload(AudioGroup::Effects, "SE/Wind");
    }
    audio.FinishDecodes();
}
// Each sleep waits for the device to close (some 50 ms): a few rounds only.
BENCHMARK(AudioPreloadOnTheFrameThread)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The play that opens a sleeping device again (on the frame thread, as any
// sound after two seconds of silence does), its sound already decoded.
void AudioPlayOnASleepingDevice(benchmark::State& state)
{
    LogCapture quiet;
    const std::filesystem::path effect =
        std::filesystem::path(__FILE__).parent_path() / "../../resources/SE/Click14.ogg";
    AudioManager audio([&](std::string_view) { return effect; });
    audio.Preload(AudioGroup::Effects, "SE/Click14");
    for (auto _ : state) {
        state.PauseTiming();
        audio.StopAll();
        audio.Update(AudioManager::IdleSecondsBeforeSleep + 1.0);
        audio.FinishDecodes();
        state.ResumeTiming();
        audio.PlayEffect("SE/Click14");
        audio.Update(1.0 / 60.0);
    }
}
BENCHMARK(AudioPlayOnASleepingDevice)->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine

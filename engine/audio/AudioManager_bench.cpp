#include "engine/audio/AudioManager.h"

#include "engine/audio/AudioTestFiles.h"
#include "engine/core/Log.h"

#include <benchmark/benchmark.h>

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

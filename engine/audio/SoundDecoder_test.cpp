#include "engine/audio/SoundDecoder.h"

#include "engine/audio/AudioTestFiles.h"
#include "engine/audio/MixerDevice.h"
#include "engine/audio/SoundFile.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

using testing::AudioFolder;
using testing::WaveTone;

const std::filesystem::path GameSounds = std::filesystem::path(__FILE__).parent_path() / "../../resources";

// What the mixer's own loader makes of the file on an open device.
std::vector<std::int16_t> MixerDecode(const std::filesystem::path& path)
{
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.string().c_str(), "rb"), 1);
    if (chunk == nullptr) {
        ADD_FAILURE() << path << ": " << Mix_GetError();
        return {};
    }
    std::vector<std::int16_t> samples(chunk->alen / sizeof(std::int16_t));
    std::memcpy(samples.data(), chunk->abuf, samples.size() * sizeof(std::int16_t));
    Mix_FreeChunk(chunk);
    return samples;
}

struct WaveCase {
    const char* Name;
    int SampleRate;
    int Channels;
    int Bits;
};

// The decoder stands in for the mixer's loader: the same samples, in the
// device's format, for the files the game ships and for WAVE files of other
// rates, channel counts and sample sizes.
TEST(SoundDecoder, DecodesAsTheMixerDoesIntoTheDevicesFormat)
{
    LogCapture quiet;
    std::unique_ptr<MixerDevice> device = MixerDevice::Open();
    ASSERT_NE(device, nullptr) << "the dummy driver at least";
    const int rate = device->SampleRate();
    const int channels = device->OutputChannels();

    AudioFolder folder;
    const WaveCase waves[] = {
        {"device's own format", rate, channels, 16},
        {"mono", rate, 1, 16},
        {"8-bit mono at half the rate", rate / 2, 1, 8},
        {"22050 Hz stereo", 22050, 2, 16},
    };
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (const WaveCase& wave : waves) {
        files.emplace_back(wave.Name, folder.Write(std::string(wave.Name) + ".wav",
                                                   WaveTone(wave.SampleRate / 4, wave.SampleRate, wave.Channels,
                                                            wave.Bits)));
    }
    for (const char* effect : {"SE/Click14.ogg", "SE/Wind.ogg", "BGM/Omoide.ogg"}) {
        files.emplace_back(effect, GameSounds / effect);
    }
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        std::optional<std::vector<std::int16_t>> decoded = DecodeSoundFile(path, rate, channels);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size() % static_cast<std::size_t>(channels), 0u) << "whole frames";
        const std::vector<std::int16_t> mixer = MixerDecode(path);
        ASSERT_EQ(decoded->size(), mixer.size());
        EXPECT_TRUE(*decoded == mixer) << "the same samples";
        if (path.extension() == ".ogg") {
            const SoundFileLength length = MeasureSoundFile(path);
            EXPECT_NEAR(static_cast<double>(decoded->size()) / channels / rate, length.Seconds(), 0.01);
        }
    }
}

TEST(SoundDecoder, LeavesToTheMixerWhatItDoesNotReadAndNamesWhatIsBroken)
{
    AudioFolder folder;
    std::vector<unsigned char> truncatedWave = WaveTone(100);
    truncatedWave.resize(30);
    const auto text = folder.Write("text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    const auto notVorbis = folder.Write("opus.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0});
    const auto broken = folder.Write("broken.wav", truncatedWave);

    EXPECT_FALSE(DecodeSoundFile(text, 44100, 2).has_value()) << "the mixer's to recognise or refuse";
    EXPECT_FALSE(DecodeSoundFile(notVorbis, 44100, 2).has_value());
    EXPECT_THROW(DecodeSoundFile(broken, 44100, 2), std::runtime_error);
    try {
        DecodeSoundFile(folder.Root() / "missing.ogg", 44100, 2);
        ADD_FAILURE() << "decoded a missing file";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.ogg"), std::string::npos) << error.what();
    }
}

// A sound larger than the limit is refused, naming the file, before it is
// read when the file itself is too large (sparse 1 GB files here: no disk
// taken), and before its samples pass the limit when it decodes to more.
TEST(SoundDecoder, RefusesASoundLargerThanTheLimitNamingTheFile)
{
    AudioFolder folder;
    for (const char* magic : {"RIFF", "OggS", "text"}) {
        SCOPED_TRACE(magic);
        const auto huge = folder.Write(std::string("huge-") + magic + ".wav",
                                       std::vector<unsigned char>(magic, magic + 4));
        std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
        try {
            DecodeSoundFile(huge, 44100, 2);
            ADD_FAILURE() << "decoded a 1 GB file";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(huge.string()), std::string::npos) << what;
            EXPECT_NE(what.find("is 1024 MB, larger than a sound file may be (32 MB)"), std::string::npos) << what;
        }
    }
    // 8-bit mono at 11025 Hz grows sixteen times into 16-bit stereo at 44.1 kHz.
    const auto wave = folder.Write("small.wav", WaveTone(11025, 11025, 1, 8));
    const auto vorbis = GameSounds / "SE/Kane.ogg";
    for (const auto& path : {wave, vorbis}) {
        SCOPED_TRACE(path.filename().string());
        const SoundLimits within{.MaxFileBytes = 1 << 20, .MaxSampleBytes = 8 << 20};
        ASSERT_TRUE(DecodeSoundFile(path, 44100, 2, within).has_value());
        const SoundLimits tight{.MaxFileBytes = 1 << 20, .MaxSampleBytes = 100 << 10};
        try {
            DecodeSoundFile(path, 44100, 2, tight);
            ADD_FAILURE() << "decoded past the limit";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(path.string()), std::string::npos) << what;
            EXPECT_NE(what.find("decodes to more samples than a sound may have"), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace engine

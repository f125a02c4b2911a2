#pragma once
// Measuring a sound file without a device.
//
// When no audio device can be opened at all the audio manager still keeps
// time for every sound it is asked to play, so it needs each file's length
// without decoding it. This reads only headers: the format and data chunks
// of a RIFF WAVE file, and the identification header and the last page's
// granule position of an Ogg Vorbis or Ogg Opus file. It never touches SDL.

#include <cstdint>
#include <filesystem>

namespace engine {

struct SoundFileLength {
    int SampleRate = 0;
    std::int64_t Frames = 0;

    double Seconds() const { return SampleRate > 0 ? static_cast<double>(Frames) / SampleRate : 0.0; }
};

// Throws std::runtime_error when the file cannot be read or is neither WAVE
// nor Ogg Vorbis/Opus.
SoundFileLength MeasureSoundFile(const std::filesystem::path& path);

}  // namespace engine

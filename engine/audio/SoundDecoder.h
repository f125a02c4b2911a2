#pragma once
// Decoding a sound file whole, into the mixer device's format, on any thread.
//
// The mixer's own loader (Mix_LoadWAV_RW) wants the device open, reads the
// mixer's process-wide state, and decodes compressed files while holding the
// lock of SDL's audio thread, so it must run on the frame thread and stalls
// the mixing while it does. This decoder touches no mixer state: it reads the
// file through SDL_RWops (so it finds what SDL_RWFromFile finds, a phone's
// packaged assets too), decodes RIFF WAVE with SDL's own reader and Ogg
// Vorbis with libvorbisfile, and converts to signed 16-bit interleaved
// samples at the given rate and channel count with SDL's converter, as the
// mixer does. The decode worker of the audio manager calls it, and so do the
// frame thread's own loads.
//
// Anything else (Ogg Opus, AIFF, VOC, or a file whose first bytes match no
// format) is left to the mixer: the result is then empty (std::nullopt) and
// the caller loads the file with Mix_LoadWAV_RW, which decodes what it can and
// names what it cannot.
//
// Size limit. A sound file is read whole and decoded whole, so one larger
// than SoundLimit (in its own bytes, or in the samples it decodes to) is
// refused, whatever its format, before it is read or while it decodes:
// a 1 GB effect would otherwise take gigabytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace engine {

// The largest sound decoded: a file of 32 MB, and 64 MB of samples (six
// minutes of stereo at 44.1 kHz, for music played at another pitch).
struct SoundLimits {
    std::size_t MaxFileBytes = std::size_t{32} << 20;
    std::size_t MaxSampleBytes = std::size_t{64} << 20;
};
inline constexpr SoundLimits SoundLimit{};

// Throws std::runtime_error with the reason when the file cannot be read,
// is larger than `limits` allow, or is broken in a format this decoder
// reads.
std::optional<std::vector<std::int16_t>> DecodeSoundFile(const std::filesystem::path& path, int sampleRate,
                                                        int channels, const SoundLimits& limits = SoundLimit);

// SDL picks its converters on the first conversion; that choice is not safe
// to race, so it is made once here before any worker converts.
void PrepareSoundDecoding();

}  // namespace engine

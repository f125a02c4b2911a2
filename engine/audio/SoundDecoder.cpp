#include "engine/audio/SoundDecoder.h"

#include <SDL.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

std::string Megabytes(std::size_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

[[noreturn]] void FileTooLarge(const std::filesystem::path& path, const std::string& size, std::size_t limit)
{
    throw std::runtime_error(path.string() + " is " + size + ", larger than a sound file may be (" +
                             Megabytes(limit) + ")");
}

// Thrown while decoding; DecodeSoundFile puts the file's name in front.
struct TooManySamples : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The samples a decode would make pass the limit.
void CheckSampleBytes(const SoundLimits& limits, double bytes)
{
    if (bytes > static_cast<double>(limits.MaxSampleBytes)) {
        throw TooManySamples("decodes to more samples than a sound may have (" + Megabytes(limits.MaxSampleBytes) +
                             ")");
    }
}

std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path, const SoundLimits& limits)
{
    SDL_RWops* file = SDL_RWFromFile(path.string().c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    struct Closed {
        SDL_RWops* File;
        ~Closed() { SDL_RWclose(File); }
    } closed{file};
    std::vector<unsigned char> bytes;
    const Sint64 size = SDL_RWsize(file);
    if (size > 0) {
        if (static_cast<std::uint64_t>(size) > limits.MaxFileBytes) {
            FileTooLarge(path, Megabytes(static_cast<std::size_t>(size)), limits.MaxFileBytes);
        }
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(SDL_RWread(file, bytes.data(), 1, bytes.size()));
    } else {
        // A stream that does not know its size: read it to its end.
        unsigned char block[16384];
        std::size_t got = 0;
        while ((got = SDL_RWread(file, block, 1, sizeof block)) > 0) {
            bytes.insert(bytes.end(), block, block + got);
            if (bytes.size() > limits.MaxFileBytes) {
                FileTooLarge(path, "more than " + Megabytes(limits.MaxFileBytes), limits.MaxFileBytes);
            }
        }
    }
    return bytes;
}

// SDL picks its sample converters (plain or SIMD) on the first conversion it
// builds, behind an unguarded flag: two decode jobs building their first
// conversion at once could see the flag set before the converters were, and a
// sound failed with "No conversion from source format to float available".
// The first build is made here, once, while every other caller waits.
void ChooseConvertersOnce()
{
    static std::once_flag chosen;
    std::call_once(chosen, [] {
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, 22050, AUDIO_S16SYS, 2, 44100);
    });
}

// Samples of `format`, `fromChannels` interleaved at `fromRate`, into signed
// 16-bit samples of `channels` at `rate`; a trailing part frame is dropped.
std::vector<std::int16_t> Convert(const unsigned char* data, std::size_t bytes, SDL_AudioFormat format,
                                  int fromChannels, int fromRate, int rate, int channels, const SoundLimits& limits)
{
    const std::size_t frameBytes = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8 * fromChannels);
    if (frameBytes == 0) {
        throw std::runtime_error("no channels in its sound");
    }
    bytes -= bytes % frameBytes;
    if (bytes == 0) {
        return {};
    }
    ChooseConvertersOnce();
    SDL_AudioCVT cvt;
    const int built = SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(fromChannels), fromRate, AUDIO_S16SYS,
                                        static_cast<Uint8>(channels), rate);
    if (built < 0) {
        throw std::runtime_error(std::string("cannot convert its sound (") + SDL_GetError() + ")");
    }
    CheckSampleBytes(limits, built == 0 ? static_cast<double>(bytes) : static_cast<double>(bytes) * cvt.len_ratio);
    const std::size_t multiple = built == 0 ? 1 : static_cast<std::size_t>(cvt.len_mult);
    std::vector<std::int16_t> samples((bytes * multiple + 1) / sizeof(std::int16_t));
    std::memcpy(samples.data(), data, bytes);
    if (built == 0) {
        samples.resize(bytes / sizeof(std::int16_t));
        return samples;
    }
    cvt.buf = reinterpret_cast<Uint8*>(samples.data());
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) < 0) {
        throw std::runtime_error(std::string("cannot convert its sound (") + SDL_GetError() + ")");
    }
    samples.resize(static_cast<std::size_t>(cvt.len_cvt) / sizeof(std::int16_t));
    samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(channels));
    samples.shrink_to_fit();
    return samples;
}

std::vector<std::int16_t> DecodeWave(const std::vector<unsigned char>& bytes, int rate, int channels,
                                     const SoundLimits& limits)
{
    SDL_AudioSpec recorded;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &recorded, &buffer,
                       &length) == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    struct Freed {
        Uint8* Buffer;
        ~Freed() { SDL_FreeWAV(Buffer); }
    } freed{buffer};
    return Convert(buffer, length, recorded.format, recorded.channels, recorded.freq, rate, channels, limits);
}

// libvorbisfile reads the file from memory through these.
struct MemoryReader {
    const std::vector<unsigned char>* Bytes;
    std::size_t At = 0;
};

std::size_t ReadMemory(void* into, std::size_t size, std::size_t count, void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    const std::size_t left = reader->Bytes->size() - reader->At;
    const std::size_t items = size == 0 ? 0 : std::min(count, left / size);
    std::memcpy(into, reader->Bytes->data() + reader->At, items * size);
    reader->At += items * size;
    return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(source);
    const auto size = static_cast<ogg_int64_t>(reader->Bytes->size());
    ogg_int64_t at = whence == SEEK_SET ? offset
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(reader->At) + offset
                                          : size + offset;
    if (at < 0 || at > size) {
        return -1;
    }
    reader->At = static_cast<std::size_t>(at);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->At); }

// Empty when the stream is not Vorbis (Opus, say), or changes its rate or
// channels from one chained part to the next: the mixer's then.
std::optional<std::vector<std::int16_t>> DecodeVorbis(const std::vector<unsigned char>& bytes, int rate,
                                                      int channels, const SoundLimits& limits)
{
    MemoryReader reader{&bytes};
    OggVorbis_File file;
    const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
        return std::nullopt;  // not Vorbis, or not Ogg after all
    }
    struct Cleared {
        OggVorbis_File* File;
        ~Cleared() { ov_clear(File); }
    } cleared{&file};
    const vorbis_info* info = ov_info(&file, -1);
    const int fileChannels = info->channels;
    const long fileRate = info->rate;
    std::vector<unsigned char> pcm;
    const ogg_int64_t frames = ov_pcm_total(&file, -1);
    if (frames > 0) {
        // What the file says it holds, at the file's own rate and channels:
        // refused before any of it is decoded when that is too much.
        CheckSampleBytes(limits, static_cast<double>(frames) * fileChannels * 2);
        pcm.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(fileChannels) * 2);
    }
    unsigned char block[8192];
    while (true) {
        int section = 0;
        const long got = ov_read(&file, reinterpret_cast<char*>(block), sizeof block,
                                 SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
        if (got == 0) {
            break;
        }
        if (got == OV_HOLE) {
            continue;  // a gap in the data: what follows still plays
        }
        if (got < 0) {
            if (pcm.empty()) {
                throw std::runtime_error("broken Ogg Vorbis data (" + std::to_string(got) + ")");
            }
            break;  // keep what came before the damage
        }
        const vorbis_info* now = ov_info(&file, section);
        if (now->channels != fileChannels || now->rate != fileRate) {
            return std::nullopt;
        }
        pcm.insert(pcm.end(), block, block + got);
        CheckSampleBytes(limits, static_cast<double>(pcm.size()));
    }
    if (pcm.empty()) {
        throw std::runtime_error("no sound in the Ogg Vorbis file");
    }
    return Convert(pcm.data(), pcm.size(), AUDIO_S16SYS, fileChannels, static_cast<int>(fileRate), rate, channels,
                   limits);
}

}  // namespace

std::optional<std::vector<std::int16_t>> DecodeSoundFile(const std::filesystem::path& path, int sampleRate,
                                                        int channels, const SoundLimits& limits)
{
    const std::vector<unsigned char> bytes = ReadWholeFile(path, limits);
    auto startsWith = [&](const char* magic) {
        return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
    };
    try {
        if (startsWith("RIFF") || startsWith("WAVE")) {
            return DecodeWave(bytes, sampleRate, channels, limits);
        }
        if (startsWith("OggS")) {
            return DecodeVorbis(bytes, sampleRate, channels, limits);
        }
    } catch (const TooManySamples& error) {
        throw std::runtime_error(path.string() + " " + error.what());
    }
    return std::nullopt;
}

void PrepareSoundDecoding()
{
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, 22050, AUDIO_S16SYS, 2, 44100);
}

}  // namespace engine

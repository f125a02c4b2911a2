/*
 * Builds audio files byte by byte in memory and puts them in a folder that lives as long as its
 * AudioFolder. A test makes the bytes with WaveTone or AppendOggPage, hands them to Write under a
 * path such as SE/Click.wav, and gives Resolver to the code that looks sounds up by key. The
 * builders share no state with the folder.
 */
#pragma once
// Sound files written by tests: tones in RIFF WAVE, and Ogg pages that carry
// only what a length probe reads. Everything goes into a fresh folder under
// the system's temporary directory that is removed with the object.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace engine::testing {

class AudioFolder {
public:
    AudioFolder()
    {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, and the counter separates
        // folders within one process.
        _root = std::filesystem::temp_directory_path() /
                ("oboro-audio-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have ended without cleaning up.
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root);
    }
    ~AudioFolder()
    {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        std::filesystem::remove_all(_root, ignored);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // for both.
    AudioFolder(const AudioFolder&) = delete;
    AudioFolder& operator=(const AudioFolder&) = delete;

    const std::filesystem::path& Root() const { return _root; }

    // Creates missing parent folders and replaces an existing file. The stream closes on return,
    // so the file can be read at once.
    std::filesystem::path Write(std::string_view relativePath, const std::vector<unsigned char>& bytes) const
    {
        std::filesystem::path path = _root / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Resolves "SE/Click" to <root>/SE/Click.wav or .ogg, and throws naming
    // the key when neither exists, as the game's resource root does.
    auto Resolver() const
    {
        // Captures a copy of the path, so the resolver may outlive this object, though its files
        // are gone by then. When both extensions exist, .ogg wins.
        return [root = _root](std::string_view key) {
            for (const char* extension : {".ogg", ".wav"}) {
                std::filesystem::path path = root / (std::string(key) + extension);
                if (std::filesystem::exists(path)) {
                    return path;
                }
            }
            throw std::runtime_error("no audio resource '" + std::string(key) + "'");
        };
    }

private:
    std::filesystem::path _root;
};

// Writes the low byte first: 44100 is 0xAC44, so four bytes come out as 44 AC 00 00. The size must
// not exceed 8.
inline void PutLittle(std::vector<unsigned char>& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A 440 Hz tone, 16-bit unless bitsPerSample is 8.
inline std::vector<unsigned char> WaveTone(std::int64_t frames, int sampleRate = 44100, int channels = 2,
                                           int bitsPerSample = 16)
{
    const int sampleBytes = bitsPerSample / 8;
    const std::uint64_t dataSize = static_cast<std::uint64_t>(frames) * channels * sampleBytes;
    std::vector<unsigned char> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    PutLittle(bytes, 36 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLittle(bytes, 16, 4);
    PutLittle(bytes, 1, 2);
    PutLittle(bytes, static_cast<std::uint64_t>(channels), 2);
    PutLittle(bytes, static_cast<std::uint64_t>(sampleRate), 4);
    PutLittle(bytes, static_cast<std::uint64_t>(sampleRate) * channels * sampleBytes, 4);
    PutLittle(bytes, static_cast<std::uint64_t>(channels * sampleBytes), 2);
    PutLittle(bytes, static_cast<std::uint64_t>(bitsPerSample), 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    PutLittle(bytes, dataSize, 4);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const double value = 0.25 * std::sin(2.0 * 3.14159265358979 * 440.0 * frame / sampleRate);
        for (int channel = 0; channel < channels; ++channel) {
            if (sampleBytes == 1) {
                // WAVE stores 8-bit samples unsigned around 128, but 16-bit ones signed around
                // zero.
                bytes.push_back(static_cast<unsigned char>(128 + std::lround(value * 127)));
            } else {
                PutLittle(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))),
                          2);
            }
        }
    }
    return bytes;
}

inline std::vector<unsigned char> WaveToneSeconds(double seconds, int sampleRate = 44100)
{
    // Rounded, so that a product just below a whole number does not lose a frame.
    return WaveTone(std::llround(seconds * sampleRate), sampleRate);
}

// One Ogg page holding one packet; the checksum is left zero, which a
// length probe does not check.
inline void AppendOggPage(std::vector<unsigned char>& bytes, std::int64_t granule,
                          const std::vector<unsigned char>& packet)
{
    bytes.insert(bytes.end(), {'O', 'g', 'g', 'S', 0, 0});
    PutLittle(bytes, static_cast<std::uint64_t>(granule), 8);
    PutLittle(bytes, 1, 4);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, 0, 4);
    // Ogg gives a packet's length as a run of 255s closed by a smaller byte: 300 becomes 255, 45,
    // and 510 becomes 255, 255, 0. The count must fit one byte, so a packet may have at most 65024
    // bytes.
    std::vector<unsigned char> lacing(packet.size() / 255, 255);
    lacing.push_back(static_cast<unsigned char>(packet.size() % 255));
    bytes.push_back(static_cast<unsigned char>(lacing.size()));
    bytes.insert(bytes.end(), lacing.begin(), lacing.end());
    bytes.insert(bytes.end(), packet.begin(), packet.end());
}

}  // namespace engine::testing

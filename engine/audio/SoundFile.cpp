/*
 * Tells the container from the first twelve bytes, then takes the length from the size of a WAVE
 * data chunk or from the granule position of a late Ogg page. ReadRange seeks to an absolute
 * offset each time, so the helpers share one stream without caring where the last read left it.
 * They throw a bare reason, and MeasureSoundFile puts the path in front.
 */
#include "engine/audio/SoundFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// Put together byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters.
std::uint32_t ReadLittle32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadLittle16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::int64_t ReadLittle64(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return static_cast<std::int64_t>(value);
}

// Returns fewer bytes than asked for when the file ends early, so callers check the size before
// they index.
std::vector<unsigned char> ReadRange(std::ifstream& file, std::uint64_t offset, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    // A read that ran into the end leaves the stream failed, and without this the next read would
    // fail too.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

SoundFileLength MeasureWave(std::ifstream& file, std::uint64_t fileSize)
{
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;
    // The chunks start after "RIFF", a 4-byte size and "WAVE".
    std::uint64_t offset = 12;
    while (offset + 8 <= fileSize) {
        std::vector<unsigned char> header = ReadRange(file, offset, 8);
        if (header.size() < 8) {
            break;
        }
        std::uint32_t size = ReadLittle32(header.data() + 4);
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            std::vector<unsigned char> format = ReadRange(file, offset + 8, 16);
            if (format.size() < 16) {
                throw std::runtime_error("truncated WAVE format chunk");
            }
            channels = ReadLittle16(format.data() + 2);
            sampleRate = static_cast<int>(ReadLittle32(format.data() + 4));
            blockAlign = ReadLittle16(format.data() + 12);
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            // The format chunk has to come first, since its block size turns bytes into frames
            // below.
            if (channels == 0 || blockAlign == 0 || sampleRate == 0) {
                throw std::runtime_error("WAVE data chunk before a valid format chunk");
            }
            // A writer that streamed the file may leave the size too large.
            std::uint64_t available = std::min<std::uint64_t>(size, fileSize - offset - 8);
            // One block holds a sample for every channel: 17640 bytes of 16-bit stereo, at 4 bytes
            // a block, are 4410 frames.
            return {sampleRate, static_cast<std::int64_t>(available / static_cast<std::uint64_t>(blockAlign))};
        }
        // An odd-sized chunk is followed by a pad byte that its size leaves out: a size of 3 moves
        // on by 8 + 3 + 1 = 12.
        offset += 8 + size + (size & 1);
    }
    throw std::runtime_error("WAVE file without a data chunk");
}

// The granule position of the last complete page in the file's tail.
std::int64_t LastGranulePosition(std::ifstream& file, std::uint64_t fileSize)
{
    // An Ogg page is at most 27 + 255 + 255 * 255 = 65307 bytes, so a final page that ends the
    // file fits whole.
    constexpr std::size_t tailSize = 1 << 16;
    std::uint64_t start = fileSize > tailSize ? fileSize - tailSize : 0;
    std::vector<unsigned char> tail = ReadRange(file, start, static_cast<std::size_t>(fileSize - start));
    // Runs backwards from the last place where a 27-byte page header fits. The test comes before
    // the decrement, so the unsigned index ends cleanly after 0.
    for (std::size_t at = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "OggS", 4) != 0 || tail[at + 4] != 0) {
            continue;
        }
        std::size_t segments = tail[at + 26];
        if (at + 27 + segments > tail.size()) {
            continue;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += tail[at + 27 + i];
        }
        // A page cut off by the end of the file is passed over in favour of an earlier complete
        // one.
        if (at + 27 + segments + body > tail.size()) {
            continue;
        }
        std::int64_t granule = ReadLittle64(tail.data() + at + 6);
        // A granule position of -1 marks a page on which no packet ends, so it gives no length.
        if (granule >= 0) {
            return granule;
        }
    }
    throw std::runtime_error("Ogg file without a final page");
}

SoundFileLength MeasureOgg(std::ifstream& file, std::uint64_t fileSize)
{
    // Room for a page header, the longest segment table and the start of the first packet.
    std::vector<unsigned char> head = ReadRange(file, 0, 27 + 255 + 64);
    if (head.size() < 28) {
        throw std::runtime_error("truncated Ogg page");
    }
    // Byte 26 counts the segment table's entries, one byte each: with a single entry the packet
    // starts at 28.
    std::size_t packet = 27 + head[26];
    auto startsWith = [&](const char* magic, std::size_t length) {
        return packet + length <= head.size() && std::memcmp(head.data() + packet, magic, length) == 0;
    };
    if (startsWith("\x01vorbis", 7) && packet + 16 <= head.size()) {
        int sampleRate = static_cast<int>(ReadLittle32(head.data() + packet + 12));
        return {sampleRate, LastGranulePosition(file, fileSize)};
    }
    if (startsWith("OpusHead", 8) && packet + 12 <= head.size()) {
        // Opus granule positions always count 48 kHz samples, including the
        // pre-skip the decoder drops.
        std::int64_t preSkip = ReadLittle16(head.data() + packet + 10);
        // A last position of 48312 with a pre-skip of 312 gives 48000 frames; a pre-skip beyond
        // the end gives 0.
        return {48000, std::max<std::int64_t>(0, LastGranulePosition(file, fileSize) - preSkip)};
    }
    throw std::runtime_error("Ogg stream is neither Vorbis nor Opus");
}

}  // namespace

SoundFileLength MeasureSoundFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    file.seekg(0, std::ios::end);
    auto fileSize = static_cast<std::uint64_t>(file.tellg());
    std::vector<unsigned char> magic = ReadRange(file, 0, 12);
    try {
        if (magic.size() >= 12 && std::memcmp(magic.data(), "RIFF", 4) == 0 &&
            std::memcmp(magic.data() + 8, "WAVE", 4) == 0) {
            return MeasureWave(file, fileSize);
        }
        if (magic.size() >= 4 && std::memcmp(magic.data(), "OggS", 4) == 0) {
            return MeasureOgg(file, fileSize);
        }
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path.string() + ": " + error.what());
    }
    throw std::runtime_error(path.string() + ": not a WAVE or Ogg file");
}

}  // namespace engine

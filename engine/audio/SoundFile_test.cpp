/*
 * Builds small WAVE and Ogg files in memory, writes them to a test folder and measures them from
 * there, as the probe takes only a path. The Ogg files are just well-formed pages around a real
 * identification header with filler for audio, which is enough because nothing is decoded.
 */
#include "engine/audio/SoundFile.h"

#include "engine/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::AppendOggPage;
using testing::AudioFolder;
using testing::PutLittle;
using testing::WaveTone;

// The rate lands at offset 12, after the 7-byte signature, a 4-byte version and the channel count,
// which is where MeasureOgg reads it.
std::vector<unsigned char> VorbisIdentification(int sampleRate)
{
    std::vector<unsigned char> packet = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
    PutLittle(packet, 0, 4);
    packet.push_back(2);
    PutLittle(packet, static_cast<std::uint64_t>(sampleRate), 4);
    packet.resize(30, 0);
    return packet;
}

// The 44100 written here is the original input rate; the measured rate must still be 48000.
std::vector<unsigned char> OpusHead(int preSkip)
{
    std::vector<unsigned char> packet = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
    PutLittle(packet, static_cast<std::uint64_t>(preSkip), 2);
    PutLittle(packet, 44100, 4);
    packet.resize(19, 0);
    return packet;
}

// Header page, a long run of audio pages (so the last one lies beyond the
// head the probe reads), and a final page.
std::vector<unsigned char> OggFile(const std::vector<unsigned char>& header, std::int64_t lastGranule)
{
    std::vector<unsigned char> bytes;
    AppendOggPage(bytes, 0, header);
    const std::vector<unsigned char> audio(4000, 0x55);
    for (int page = 1; page <= 40; ++page) {
        // Positions rise page by page but stay below lastGranule, so stopping at an earlier page
        // gives too small a length.
        AppendOggPage(bytes, lastGranule * page / 41, audio);
    }
    AppendOggPage(bytes, lastGranule, std::vector<unsigned char>(700, 0x4f));
    return bytes;
}

struct LengthCase {
    const char* Name;
    std::vector<unsigned char> Bytes;
    int SampleRate;
    std::int64_t Frames;
};

TEST(SoundFile, MeasuresWithoutDecoding)
{
    const LengthCase cases[] = {
        {"stereo 16-bit", WaveTone(4410, 44100, 2, 16), 44100, 4410},
        {"mono 8-bit", WaveTone(1000, 22050, 1, 8), 22050, 1000},
        {"vorbis", OggFile(VorbisIdentification(48000), 96000), 48000, 96000},
        {"opus drops its pre-skip", OggFile(OpusHead(312), 48312), 48000, 48000},
    };
    AudioFolder folder;
    for (const LengthCase& c : cases) {
        SoundFileLength length = MeasureSoundFile(folder.Write("sound", c.Bytes));
        EXPECT_EQ(length.SampleRate, c.SampleRate) << c.Name;
        EXPECT_EQ(length.Frames, c.Frames) << c.Name;
    }
}

TEST(SoundFile, OddSizedChunksBeforeTheDataArePadded)
{
    std::vector<unsigned char> bytes = WaveTone(100, 8000, 1, 16);
    // Splice a 3-byte "LIST" chunk (plus its pad byte) in after "fmt ".
    const std::vector<unsigned char> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is the 12-byte RIFF header plus a format chunk of 8 + 16 bytes. If the pad byte
    // were not skipped, the next chunk header would be read one byte early and the data never
    // found.
    bytes.insert(bytes.begin() + 36, list.begin(), list.end());
    AudioFolder folder;
    EXPECT_EQ(MeasureSoundFile(folder.Write("padded.wav", bytes)).Frames, 100);
}

TEST(SoundFile, UnreadableFilesAreErrorsNamingThePath)
{
    AudioFolder folder;
    const std::vector<unsigned char> notSound = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    std::vector<unsigned char> truncatedOgg;
    AppendOggPage(truncatedOgg, 0, VorbisIdentification(44100));
    // The cut page keeps 48 of its 58 bytes: enough to recognise Vorbis, but its body is
    // incomplete, so the search for a last page fails.
    truncatedOgg.resize(truncatedOgg.size() - 10);
    for (auto path : {folder.Root() / "absent.wav", folder.Write("text.wav", notSound),
                      folder.Write("cut.ogg", truncatedOgg)}) {
        try {
            MeasureSoundFile(path);
            ADD_FAILURE() << path << " was measured";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace engine

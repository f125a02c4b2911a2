#pragma once
// The SDL2_mixer side of the audio manager.
//
// One MixerDevice owns the SDL audio subsystem and the mixer for its whole
// life; only one can exist at a time, because SDL2_mixer is process-wide
// state. Opening tries the platform's driver first and SDL's dummy driver
// second (which mixes in real time into nothing); Open returns null when
// neither works and the caller then keeps time without sound.
//
// Channels are handed out by the device, never by SDL2_mixer: a channel is
// free only once the mixer has reported it finished, and that report comes on
// SDL's audio thread. The report is queued under a mutex and collected on the
// frame-loop thread by CollectFinished, so a channel number is never reused
// while a stale report about it is still on its way. Nothing here runs game
// code on the audio thread.
//
// Effects are chunks, decoded whole when loaded, always in the device's
// format: signed 16-bit, interleaved, at the rate the device opened with.
// They are decoded by SoundDecoder.h, which needs neither the mixer nor an
// open device and may run on any thread, into samples a chunk is then made
// over (MixerChunk's samples constructor, which needs no open device either);
// only formats that decoder leaves to the mixer are loaded by Mix_LoadWAV_RW,
// which wants the device open and the frame thread.
// Music is streamed on the mixer's single music stream, which decodes as it
// plays and wraps a loop inside one buffer, so a seamless file loops
// seamlessly; decoding a three-minute track up front instead would cost about
// a quarter of a second and 30 MB. The music stream is addressed like a
// channel, by the number MusicStream.
//
// Sleeping. SDL's audio thread wakes for every buffer even while the device
// is paused (it mixes silence then), which on a phone costs battery while
// the reader reads. So a device with nothing to play can be put to sleep:
// Sleep closes the mixer's device, and the next call that needs it (a play,
// or a load by the mixer itself) opens it again with the same driver and
// format, so the chunks and music streams loaded before stay valid. Closing
// waits for SDL's thread to drain about two buffers (some 50 ms); on the
// desktop it runs on a thread of its own so the frame loop never waits for
// it, and every mixer call here first makes sure it is over (it long is by
// the next sound). Opening costs the platform's driver a while too (a
// dummy device little, a phone's tens of milliseconds), so a sound that will
// be wanted soon may have the device opened on such a thread as well
// (WakeInBackground); the next mixer call waits for that opening, and one
// that failed is tried again there, so no sound is lost to it. The browser's
// device is never closed: closing it closes the page's audio context, which
// a page may only start again from a tap. There sleeping suspends the
// context instead (the page then runs no audio callback at all) and waking
// resumes it, which needs no thread.

#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace engine {

enum class Looping { Once, Forever };

// A decoded sound in the device's format, freed with the device's mixer.
class MixerChunk {
public:
    // A chunk the mixer loaded from a file; it owns its buffer.
    explicit MixerChunk(Mix_Chunk* chunk);
    // A chunk over samples already in the device's format (as SoundDecoder.h
    // makes them), made without the mixer, so the device may be asleep.
    explicit MixerChunk(std::vector<std::int16_t> samples);
    ~MixerChunk();
    MixerChunk(const MixerChunk&) = delete;
    MixerChunk& operator=(const MixerChunk&) = delete;

    Mix_Chunk* Get() const { return _chunk; }

private:
    Mix_Chunk* _chunk;
    // Empty for a chunk the mixer loaded, which owns its buffer itself.
    std::vector<std::int16_t> _ownedSamples;
};

// A streamed sound, freed with the device's mixer.
class MixerMusic {
public:
    explicit MixerMusic(Mix_Music* music) : _music(music) {}
    ~MixerMusic();
    MixerMusic(const MixerMusic&) = delete;
    MixerMusic& operator=(const MixerMusic&) = delete;

    Mix_Music* Get() const { return _music; }

private:
    Mix_Music* _music;
};

class MixerDevice {
public:
    static constexpr int ChannelCount = 32;
    static constexpr int MusicStream = -2;
    static constexpr bool CanSleep = true;
#ifdef __EMSCRIPTEN__
    static constexpr bool SleepCloses = false;
#else
    static constexpr bool SleepCloses = true;
#endif

    static std::unique_ptr<MixerDevice> Open();
    // 0 to 1 onto the mixer's 0 to 128.
    static int ToMixerVolume(double volume);
    ~MixerDevice();
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    const std::string& DriverName() const { return _driverName; }
    int SampleRate() const { return _sampleRate; }
    int OutputChannels() const { return _outputChannels; }

    // Playing wakes a sleeping device, and so does a load the mixer does
    // itself (music streams, formats SoundDecoder.h leaves to it).
    // Throws std::runtime_error with the decoder's or the mixer's reason.
    std::unique_ptr<MixerChunk> Load(const std::filesystem::path& path);
    // A copy played at the given speed: pitch 2 is an octave up and half as long.
    std::unique_ptr<MixerChunk> Resample(const MixerChunk& source, double pitch);
    // The chunk's samples (for a copy at another pitch).
    static std::span<const std::int16_t> Samples(const MixerChunk& chunk);
    double Seconds(const MixerChunk& chunk) const;
    std::unique_ptr<MixerMusic> LoadMusic(const std::filesystem::path& path);
    double Seconds(const MixerMusic& music) const;

    // Starts the chunk at the given mixer volume on a free channel and
    // returns the channel, or -1 when every channel is busy.
    int Play(const MixerChunk& chunk, Looping loop, int mixerVolume);
    // Returns MusicStream, or -1 while the stream is still busy.
    int Play(const MixerMusic& music, Looping loop, int mixerVolume);
    void SetVolume(int channel, int mixerVolume);
    void Halt(int channel);
    // Pauses or resumes every channel and the music stream where they are.
    void SetPaused(bool paused);
    // Channels the mixer finished (played out or halted) since the last call;
    // they are free again from now on.
    std::vector<int> CollectFinished();

    // Closes the device; whatever still plays is cut. A no-op where the
    // device cannot sleep (CanSleep) or already sleeps.
    void Sleep();
    // Starts opening a sleeping device on a thread of its own, so that a
    // sound played soon finds it open without its frame waiting for the
    // driver, even while its closing is still under way. Counts as awake
    // from now on (a failure shows at the next mixer call, which tries
    // again). A no-op while awake.
    void WakeInBackground();
    bool IsAsleep() const { return _asleep; }
    // Waits until a closing or opening started on a thread is over. Every
    // mixer call here and the chunks' and streams' destructors call it first.
    void Settle();
    // The same, only when it is over already (never waits).
    void SettleIfDone();

private:
    MixerDevice(std::string driverName, int sampleRate, int outputChannels);
    // Opens a sleeping device again; false (logged once) when it cannot.
    bool Wake();
    // Mix_OpenAudioDevice with the first opening's format; "" or the reason.
    std::string Reopen();
    void NoteWakeFailure(const std::string& reason);
    void HookCallbacks();
    static void OnChannelFinished(int channel);
    static void OnMusicFinished();

    std::string _driverName;
    int _sampleRate;
    int _outputChannels;
    std::vector<bool> _channelBusy;
    bool _musicBusy = false;
    bool _asleep = false;
    bool _wakeFailed = false;
    // The closing or opening under way on a thread of its own (an opening
    // joins the closing before it), how many were started and have ended,
    // and for an opening, its failure ("" when it opened).
    std::thread _switching;
    int _switchesStarted = 0;
    std::atomic<int> _switchesDone{0};
    bool _opening = false;
    std::string _openingFailure;

    std::mutex _finishedMutex;
    std::vector<int> _finished;
};

}  // namespace engine

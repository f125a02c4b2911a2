#pragma once
// Background music and sound effects.
//
// The manager keeps a model of what is playing and makes the mixer follow
// it. The model is the truth for everything the game can observe: which keys
// play, their volumes, when a delay runs out, when a fade or a one-shot
// effect ends. It advances only in Update, by the frame loop's unscaled time,
// so it behaves the same with a real device, with SDL's dummy driver, and in
// silent mode (no device at all), and tests step it frame by frame.
//
// Sounds are named by audio keys, resource paths without extension under
// "BGM/" or "SE/"; the resolver given to the constructor turns a key into a
// file and throws for a key it does not know or refuses. A file is loaded when
// first played (or preloaded) and kept per key and pitch until released:
// effects decoded whole, music as an open stream (see MixerDevice.h).
//
// Preloading. Preload decodes ahead, off the frame thread: it hands the file
// to the decode worker (SoundDecodeWorker.h) and returns; the frame thread
// takes what the worker finished at the start of each Update, which only
// wraps the samples in a mixer chunk. A play of a sound the worker has in
// hand (queued, under way or done) waits for that decode, its job going
// first, rather than decode the file again; a play of anything else decodes
// on the frame thread, and FrameThreadDecodes() counts those. A preload of a
// file that cannot be decoded fails quietly; the play that follows decodes it
// here and throws the reason. An unknown or refused key throws at the
// preload already (that takes no decoding). Music at pitch 1 is a stream the
// mixer opens on the frame thread: its preload opens it there and throws as
// a play would. Formats the decoder leaves to the mixer (anything but WAVE
// and Ogg Vorbis, see SoundDecoder.h) are decoded by the mixer when played.
// FinishDecodes() waits for every preload on its way and takes it: tests
// call it where they need the results. The browser build has no worker: a
// preload decodes as it is asked there, quietly as well.
//
// Music is one channel at a time: playing a different key replaces what
// plays. Effects overlap freely. Every sound's volume is
//     base volume of its group × its volume rate × its fade
// and 0 while its group is muted; muting does not stop time, so a muted
// sound goes on playing silently.
//
// Timing. Calls made between two Updates happen at the frame time of the
// last Update; Update(dt) then moves the model dt seconds on. A sound played
// with delay d sounds from d seconds after the call; a fade over d seconds
// reaches its end volume d seconds after the call. The mixer is told in
// Update, so a sound played and faded in the same frame starts at the faded
// volume and nothing is heard until the next Update.
//
// Completion actions run inside Update, on the frame-loop thread, after the
// model has settled, so they may call the manager again (what they start is
// seen by the next Update). Each runs exactly once: an effect's when it has
// played out or is stopped or replaced, a fade's when its time is up even if
// the sounds it faded are gone by then or another fade took them over. Actions
// still pending when the manager is destroyed are dropped, never run.
//
// The device sleeps. After IdleSecondsBeforeSleep of frame time in which no
// sound was in the model (none delayed, none playing) and nothing was
// loaded, the device is closed, so SDL's audio thread stops waking the
// phone (see MixerDevice.h); the next load or play opens it again within
// its Update, and the sound starts in that Update as it always does.
// SecondsUntilDue counts the time to that closing, so a sleeping frame loop
// wakes once for it. Decoding needs no open device (sounds are decoded into
// its format, which stays the same across sleeps), but a preload means a
// sound is coming, so it opens a sleeping device too, on a thread of its own
// (MixerDevice::WakeInBackground) so that its frame never waits for the
// driver; the play waits for that opening if it is still under way.
//
// One manager with a device exists at a time, because the mixer is process
// state; silent managers can be made freely.

#include "engine/audio/MixerDevice.h"
#include "engine/audio/SoundDecodeWorker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace engine {

enum class AudioGroup { Music, Effects };

// What the constructor may open.
enum class AudioOutput {
    // The platform's audio device, else SDL's dummy driver, else silent.
    Device,
    // No device: the model alone (tests that must not depend on SDL timing).
    Silent,
};

// What the constructor did open.
enum class AudioBackend { Device, DummyDevice, Silent };

// Whether playing the music that already plays starts it over.
enum class RepeatedMusic { Ignore, Restart };

enum class SoundPhase { Delayed, Sounding };

// Failure to play a key: unknown, refused or unreadable. The message names the key.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MusicOptions {
    double VolumeRate = 1.0;
    double DelaySeconds = 0.0;
    double Pitch = 1.0;
    Looping Loop = Looping::Forever;
    RepeatedMusic Repeat = RepeatedMusic::Ignore;
};

struct EffectOptions {
    double VolumeRate = 1.0;
    double DelaySeconds = 0.0;
    double Pitch = 1.0;
    Looping Loop = Looping::Once;
    std::function<void()> OnComplete;
};

struct PlaybackId {
    std::uint64_t Value = 0;
    friend bool operator==(PlaybackId, PlaybackId) = default;
};

// One sound as the model sees it.
struct SoundState {
    PlaybackId Id;
    AudioGroup Group;
    std::string Key;
    SoundPhase Phase;
    double VolumeRate;
    double Fade;
    double Pitch;
    Looping Loop;
    // base × rate × fade, or 0 when the group is muted; clamped to [0, 1].
    double Volume;
    // Seconds since it started sounding (0 while delayed).
    double PlayedSeconds;
    // The mixer channel carrying it, MixerDevice::MusicStream for streamed
    // music, or -1 (silent mode, delayed, played out, or nothing was free).
    int Channel;
};

class AudioManager {
public:
    using KeyResolver = std::function<std::filesystem::path(std::string_view key)>;
    using Action = std::function<void()>;

    // `pool` runs the decodes of sounds asked for ahead (one of the
    // manager's own when none is given).
    explicit AudioManager(KeyResolver resolver, AudioOutput output = AudioOutput::Device, JobPool* pool = nullptr);
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Called by the frame loop once per frame.
    void Update(double unscaledDeltaSeconds);
    // Seconds until an Update has something to do: a delay ends, a fade
    // moves, a sound plays out, a timer or completion action is due
    // (infinity when only looping sounds play). Lets an idle loop sleep.
    double SecondsUntilDue() const;

    // Both throw AudioError when the key cannot be played (nothing changes
    // then) and std::invalid_argument for a pitch that is not above 0.
    void PlayMusic(std::string_view key, const MusicOptions& options = {});
    PlaybackId PlayEffect(std::string_view key, EffectOptions options = {});
    // Loads ahead of time, so a later play does not stall its frame: worth
    // it for effects, and for music at a pitch other than 1 (decoded whole,
    // off the frame thread; see Preloading above).
    void Preload(AudioGroup group, std::string_view key, double pitch = 1.0);
    // Waits for the preloads on their way and takes them, and for a device
    // opening under way (tests).
    void FinishDecodes();
    // Frees the decoded sounds and music streams that nothing plays and that
    // were not loaded, preloaded or played in the last `keepSeconds`; the
    // application calls it after every scene unload. A sound preloaded and
    // not played since is kept for PreloadedKeepSeconds from its last
    // preload however short `keepSeconds` is: a line to come asked for it
    // (the first lines of the next chapter, across the scene change that
    // leads there). A freed sound is loaded again by its next play. Returns
    // how many were freed.
    std::size_t ReleaseUnusedClips(double keepSeconds = 1.0);
    static constexpr double PreloadedKeepSeconds = 30.0;
    std::size_t ClipCount() const { return _clips.size(); }
    // Within a screen, the sounds decoded whole are kept within a budget:
    // past it, at the end of an Update, those played longest ago go first,
    // never one that plays (or waits to) nor one preloaded and not played
    // since. A long chapter's effects so hold about ten seconds of sound,
    // however many it has; one freed and wanted again is decoded again (off
    // the frame thread when a coming line preloads it).
    static constexpr std::size_t DefaultDecodedBudgetBytes = std::size_t{2} << 20;
    void SetDecodedBudget(std::size_t bytes) { _decodedBudget = bytes; }
    // Bytes of the sounds decoded whole that are kept (0 in silent mode).
    std::size_t DecodedBytes() const { return _decodedBytes; }

    // For the program's report: sounds decoded whole on the frame thread (a
    // load or play that found nothing ready), those the worker decoded,
    // preload calls so far, and the frame thread's time spent in them.
    std::uint64_t FrameThreadDecodes() const { return _frameThreadDecodes; }
    std::uint64_t WorkerDecodes() const { return _workerDecodes; }
    std::uint64_t PreloadRequests() const { return _preloadRequests; }
    double PreloadSeconds() const { return _preloadSeconds; }

    // Holds what the device plays where it is (the window is minimised);
    // the model does not move while the frame loop is stopped either.
    void SetDevicePaused(bool paused);
    bool IsDevicePaused() const { return _devicePaused; }

    void StopAll();
    void StopMusic();
    void StopEffects();
    void Stop(PlaybackId id);

    // Fades act on the sounds there are when called (delayed ones too), from
    // each one's present fade; sounds played later start at fade 1.
    void FadeOutAll(double seconds, Action onComplete = {});
    void FadeOutMusic(double seconds, Action onComplete = {});
    // From silence to full.
    void FadeInAll(double seconds, Action onComplete = {});
    void FadeInMusic(double seconds, Action onComplete = {});
    void FadeMusic(double fromVolume, double toVolume, double seconds, Action onComplete = {});

    void SetBaseVolume(AudioGroup group, double volume);
    double BaseVolume(AudioGroup group) const;
    // The player's own volume of a group (a setting), a factor on top of the
    // base volume, which the game uses for itself (ducking under adverts).
    void SetPlayerVolume(AudioGroup group, double volume);
    double PlayerVolume(AudioGroup group) const;
    void Mute(AudioGroup group);
    void Unmute(AudioGroup group);
    bool IsMuted(AudioGroup group) const;

    AudioBackend Backend() const { return _backend; }
    static constexpr double IdleSecondsBeforeSleep = 2.0;
    // Whether the device is closed for silence (false without a device).
    bool IsDeviceAsleep() const { return _device != nullptr && _device->IsAsleep(); }
    // Every sound, music first, then effects in the order they were played.
    std::vector<SoundState> Playing() const;
    std::optional<SoundState> Music() const;

private:
    struct Clip;
    // Music at pitch 1 is streamed; everything else is decoded whole.
    enum class ClipForm { Decoded, Streamed };
    using ClipKey = std::tuple<ClipForm, std::string, long>;
    struct Fade {
        double Value = 1.0;
        double From = 1.0;
        double To = 1.0;
        double Elapsed = 0.0;
        double Duration = 0.0;
    };
    struct Sound {
        PlaybackId Id;
        AudioGroup Group;
        std::string Key;
        const Clip* Sample;
        double VolumeRate;
        double Pitch;
        Looping Loop;
        double DelayLeft;
        double Played = 0.0;
        bool Started = false;
        Fade Level;
        Action OnComplete;
        bool SentToMixer = false;
        int Channel = -1;
        int SentVolume = -1;
    };
    struct Timer {
        double Left;
        Action Run;
    };
    enum class FadeScope { Music, All };

    static ClipForm FormOf(AudioGroup group, long pitchKey);
    const Clip& StoreClip(ClipKey key, std::unique_ptr<Clip> clip);
    std::map<ClipKey, std::unique_ptr<Clip>>::iterator EraseClip(std::map<ClipKey, std::unique_ptr<Clip>>::iterator clip);
    bool IsPlaying(const Clip* clip) const;
    void TrimDecodedToBudget();
    std::filesystem::path Resolve(std::string_view key) const;
    const Clip& LoadClip(AudioGroup group, std::string_view key, double pitch);
    // Makes clips of what the worker decoded (none for a failure: the play
    // that wants it decodes it again and says why).
    void TakeDecoded(DecodedSound& decoded);
    void TakeDecodesDone();
    Sound& AddSound(AudioGroup group, std::string_view key, double volumeRate, double delay, double pitch,
                    Looping loop, Action onComplete);
    void StopWhere(const std::function<bool(const Sound&)>& matches);
    void FadeWhere(FadeScope scope, std::optional<double> from, double to, double seconds, Action onComplete);
    void ReleaseFinishedChannels();
    void Advance(Sound& sound, double seconds);
    void SendToMixer(Sound& sound);
    double VolumeOf(const Sound& sound) const;
    bool DeviceMaySleep() const;
    SoundState StateOf(const Sound& sound) const;
    std::size_t GroupIndex(AudioGroup group) const { return group == AudioGroup::Music ? 0 : 1; }

    KeyResolver _resolver;
    JobPool* _pool = nullptr;
    AudioBackend _backend = AudioBackend::Silent;
    // Declared before the clips, so that every chunk is freed while the mixer is still open.
    std::unique_ptr<MixerDevice> _device;
    std::map<ClipKey, std::unique_ptr<Clip>> _clips;
    std::size_t _decodedBytes = 0;
    std::size_t _decodedBudget = DefaultDecodedBudgetBytes;
    // Made with the first preload.
    std::unique_ptr<SoundDecodeWorker> _decoder;
    std::vector<Sound> _sounds;
    std::vector<Timer> _timers;
    std::vector<Action> _dueActions;
    double _baseVolume[2] = {1.0, 1.0};
    double _playerVolume[2] = {1.0, 1.0};
    bool _muted[2] = {false, false};
    bool _devicePaused = false;
    std::uint64_t _nextId = 1;
    // Unscaled seconds of Update calls, for ReleaseUnusedClips.
    double _clock = 0.0;
    // The clock when the device last had something to play or load.
    double _deviceLastUsed = 0.0;
    std::uint64_t _frameThreadDecodes = 0;
    std::uint64_t _workerDecodes = 0;
    std::uint64_t _preloadRequests = 0;
    double _preloadSeconds = 0.0;
};

}  // namespace engine

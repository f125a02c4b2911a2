#include "engine/audio/AudioManager.h"

#include "engine/audio/SoundFile.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>

namespace engine {
namespace {

// Frame steps such as 1/60 do not add up to whole seconds exactly; a fade
// over 1 s must still end on the 60th step.
constexpr double timeTolerance = 1e-6;

// Pitches are cached in thousandths, so 1.0001 does not decode the file again.
long PitchKey(double pitch) { return std::lround(pitch * 1000.0); }

// NaN and both infinities become 0, so a broken volume is silent rather than loud.
double ClampUnit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

double NonNegativeSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

// Tests the rounded key, not just the sign: 0.0004 is above 0 but rounds to 0 thousandths and is
// refused. A key of 0 would make LoadClip divide by zero in silent mode.
void CheckPitch(std::string_view key, double pitch)
{
    if (!std::isfinite(pitch) || PitchKey(pitch) <= 0) {
        throw std::invalid_argument("Audio key '" + std::string(key) + "': pitch must be above 0, not " +
                                    std::to_string(pitch));
    }
}

}  // namespace

struct AudioManager::Clip {
    // Both null in silent mode.
    std::unique_ptr<MixerChunk> Chunk;
    std::unique_ptr<MixerMusic> Stream;
    double Seconds = 0.0;
    // The decoded samples' size (0 for a stream and in silent mode).
    std::size_t Bytes = 0;
    // The manager's clock when the clip was last loaded, preloaded or played.
    mutable double LastUsed = 0.0;
    // Preloaded and not played since: a line to come wants it.
    mutable bool AwaitingPlay = false;
};

AudioManager::AudioManager(KeyResolver resolver, AudioOutput output, JobPool* pool)
    : _resolver(std::move(resolver))
    , _pool(pool)
{
    if (output == AudioOutput::Device) {
        _device = MixerDevice::Open();
    }
    if (_device == nullptr) {
        _backend = AudioBackend::Silent;
        if (output == AudioOutput::Device) {
            Log::Warning("Audio: no device, not even the dummy driver; running silent");
        }
    } else {
        _backend = _device->DriverName() == "dummy" ? AudioBackend::DummyDevice : AudioBackend::Device;
    }
}

AudioManager::~AudioManager()
{
    // Decodes under way are waited for and dropped; they are only samples.
    _decoder.reset();
    // Pending actions may refer to objects already gone; they are dropped.
    _dueActions.clear();
    _timers.clear();
    _sounds.clear();
    _clips.clear();
    _device.reset();
}

// [SECTION] Loading

AudioManager::ClipForm AudioManager::FormOf(AudioGroup group, long pitchKey)
{
    return group == AudioGroup::Music && pitchKey == 1000 ? ClipForm::Streamed : ClipForm::Decoded;
}

std::filesystem::path AudioManager::Resolve(std::string_view key) const
{
    try {
        return _resolver(key);
    } catch (const std::exception& error) {
        throw AudioError("Audio key '" + std::string(key) + "': " + error.what());
    }
}

const AudioManager::Clip& AudioManager::LoadClip(AudioGroup group, std::string_view key, double pitch)
{
    const long pitchKey = PitchKey(pitch);
    const ClipForm form = FormOf(group, pitchKey);
    ClipKey cacheKey{form, std::string(key), pitchKey};
    if (auto found = _clips.find(cacheKey); found != _clips.end()) {
        found->second->LastUsed = _clock;
        return *found->second;
    }
    if (form == ClipForm::Decoded && _decoder != nullptr && _decoder->Has(key, pitchKey)) {
        // Preloaded and not ready yet: waited for rather than decoded twice.
        DecodedSound decoded = _decoder->WaitFor(key, pitchKey);
        TakeDecoded(decoded);
        if (auto found = _clips.find(cacheKey); found != _clips.end()) {
            found->second->LastUsed = _clock;
            return *found->second;
        }
        // It failed there: decoded here, for the reason of this moment.
    }
    auto clip = std::make_unique<Clip>();
    clip->LastUsed = _clock;
    if (pitchKey != 1000) {
        const Clip& original = LoadClip(AudioGroup::Effects, key, 1.0);
        const double exactPitch = pitchKey / 1000.0;
        if (original.Chunk != nullptr) {
            clip->Chunk = _device->Resample(*original.Chunk, exactPitch);
            clip->Seconds = _device->Seconds(*clip->Chunk);
            ++_frameThreadDecodes;
        } else {
            clip->Seconds = original.Seconds / exactPitch;
        }
    } else {
        const std::filesystem::path path = Resolve(key);
        try {
            if (_device == nullptr) {
                clip->Seconds = MeasureSoundFile(path).Seconds();
            } else if (form == ClipForm::Streamed) {
                clip->Stream = _device->LoadMusic(path);
                clip->Seconds = _device->Seconds(*clip->Stream);
            } else {
                ++_frameThreadDecodes;
                clip->Chunk = _device->Load(path);
                clip->Seconds = _device->Seconds(*clip->Chunk);
            }
        } catch (const std::exception& error) {
            throw AudioError("Audio key '" + std::string(key) + "': " + error.what());
        }
    }
    if (_device != nullptr) {
        _deviceLastUsed = _clock;
    }
    return StoreClip(std::move(cacheKey), std::move(clip));
}

const AudioManager::Clip& AudioManager::StoreClip(ClipKey key, std::unique_ptr<Clip> clip)
{
    clip->Bytes = clip->Chunk != nullptr ? clip->Chunk->Get()->alen : 0;
    _decodedBytes += clip->Bytes;
    return *_clips.emplace(std::move(key), std::move(clip)).first->second;
}

std::map<AudioManager::ClipKey, std::unique_ptr<AudioManager::Clip>>::iterator
AudioManager::EraseClip(std::map<ClipKey, std::unique_ptr<Clip>>::iterator clip)
{
    _decodedBytes -= clip->second->Bytes;
    return _clips.erase(clip);
}

void AudioManager::Preload(AudioGroup group, std::string_view key, double pitch)
{
    const auto start = std::chrono::steady_clock::now();
    ++_preloadRequests;
    struct Timed {
        double& Total;
        std::chrono::steady_clock::time_point Start;
        ~Timed() { Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); }
    } timed{_preloadSeconds, start};
    CheckPitch(key, pitch);
    const long pitchKey = PitchKey(pitch);
    const ClipForm form = FormOf(group, pitchKey);
    if (form == ClipForm::Streamed) {
        // The mixer opens a stream on this thread; it reads only the file's start.
        LoadClip(group, key, pitch).AwaitingPlay = true;
        return;
    }
    if (auto found = _clips.find(ClipKey{form, std::string(key), pitchKey}); found != _clips.end()) {
        found->second->LastUsed = _clock;
        found->second->AwaitingPlay = true;
        return;
    }
    if (_decoder != nullptr && _decoder->Has(key, pitchKey)) {
        return;
    }
    std::filesystem::path path = Resolve(key);
    if (!SoundDecodeWorker::Available) {
        try {
            LoadClip(group, key, pitch).AwaitingPlay = true;
        } catch (const AudioError&) {
            // The play says why.
        }
        return;
    }
    if (_decoder == nullptr) {
        _decoder = _device != nullptr
                       ? std::make_unique<SoundDecodeWorker>(_device->SampleRate(), _device->OutputChannels(), _pool)
                       : std::make_unique<SoundDecodeWorker>(0, 0, _pool);
    }
    _decoder->Queue({.Key = std::string(key), .PitchKey = pitchKey, .File = std::move(path), .AskedAt = _clock});
    if (_device != nullptr) {
        _device->WakeInBackground();
        _deviceLastUsed = _clock;
    }
}

void AudioManager::TakeDecoded(DecodedSound& decoded)
{
    if (!decoded.Error.empty() || decoded.ForTheMixer) {
        return;
    }
    ++_workerDecodes;
    auto store = [&](long pitchKey, std::vector<std::int16_t>& samples, double silentSeconds) {
        ClipKey cacheKey{ClipForm::Decoded, decoded.Key, pitchKey};
        if (_clips.contains(cacheKey)) {
            return;  // loaded meanwhile; what plays keeps that one
        }
        auto clip = std::make_unique<Clip>();
        // Kept from its preload on, however long the worker took.
        clip->LastUsed = decoded.AskedAt;
        clip->AwaitingPlay = true;
        if (_device != nullptr) {
            clip->Chunk = std::make_unique<MixerChunk>(std::move(samples));
            clip->Seconds = _device->Seconds(*clip->Chunk);
        } else {
            clip->Seconds = silentSeconds;
        }
        StoreClip(std::move(cacheKey), std::move(clip));
    };
    store(1000, decoded.Samples, decoded.Seconds);
    if (decoded.PitchKey != 1000) {
        store(decoded.PitchKey, decoded.Pitched, decoded.Seconds / (static_cast<double>(decoded.PitchKey) / 1000.0));
    }
}

void AudioManager::TakeDecodesDone()
{
    if (_decoder == nullptr) {
        return;
    }
    for (DecodedSound& decoded : _decoder->TakeDone()) {
        TakeDecoded(decoded);
    }
}

void AudioManager::FinishDecodes()
{
    if (_decoder != nullptr) {
        _decoder->Finish();
        TakeDecodesDone();
    }
    if (_device != nullptr) {
        _device->Settle();
    }
}

// [SECTION] Playing and stopping

AudioManager::Sound& AudioManager::AddSound(AudioGroup group, std::string_view key, double volumeRate,
                                            double delay, double pitch, Looping loop, Action onComplete)
{
    CheckPitch(key, pitch);
    const Clip& clip = LoadClip(group, key, pitch);
    clip.AwaitingPlay = false;
    Sound sound{
        .Id = PlaybackId{_nextId++},
        .Group = group,
        .Key = std::string(key),
        .Sample = &clip,
        .VolumeRate = std::isfinite(volumeRate) ? std::max(volumeRate, 0.0) : 0.0,
        .Pitch = PitchKey(pitch) / 1000.0,
        .Loop = loop,
        .DelayLeft = NonNegativeSeconds(delay),
        .OnComplete = std::move(onComplete),
    };
    return _sounds.emplace_back(std::move(sound));
}

void AudioManager::PlayMusic(std::string_view key, const MusicOptions& options)
{
    CheckPitch(key, options.Pitch);
    // Compares the key alone, so asking for the same music with another pitch or volume also
    // leaves the present one as it is. Music still in its delay counts as playing.
    if (options.Repeat == RepeatedMusic::Ignore) {
        for (const Sound& sound : _sounds) {
            if (sound.Group == AudioGroup::Music && sound.Key == key) {
                return;
            }
        }
    }
    // Loaded before the old music stops, so a bad key leaves it playing.
    LoadClip(AudioGroup::Music, key, options.Pitch);
    // Has to come before AddSound, because it would remove the new music too.
    StopMusic();
    AddSound(AudioGroup::Music, key, options.VolumeRate, options.DelaySeconds, options.Pitch, options.Loop, {});
}

PlaybackId AudioManager::PlayEffect(std::string_view key, EffectOptions options)
{
    return AddSound(AudioGroup::Effects, key, options.VolumeRate, options.DelaySeconds, options.Pitch,
                    options.Loop, std::move(options.OnComplete))
        .Id;
}

// The shared path of all stops. Channels are halted immediately, but completion actions are queued
// for the next Update, so no caller is re-entered from inside a stop.
void AudioManager::StopWhere(const std::function<bool(const Sound&)>& matches)
{
    // The partition is stable so that the remaining sounds keep the order in which they were
    // played, which Playing reports.
    auto stopped = std::stable_partition(_sounds.begin(), _sounds.end(),
                                         [&](const Sound& sound) { return !matches(sound); });
    for (auto sound = stopped; sound != _sounds.end(); ++sound) {
        if (_device != nullptr && sound->Channel != -1) {
            _device->Halt(sound->Channel);
        }
        if (sound->OnComplete) {
            _dueActions.push_back(std::move(sound->OnComplete));
        }
    }
    _sounds.erase(stopped, _sounds.end());
}

void AudioManager::StopAll()
{
    StopWhere([](const Sound&) { return true; });
}

void AudioManager::StopMusic()
{
    StopWhere([](const Sound& sound) { return sound.Group == AudioGroup::Music; });
}

void AudioManager::StopEffects()
{
    StopWhere([](const Sound& sound) { return sound.Group == AudioGroup::Effects; });
}

// Ids count up and are not reused, so the id of a sound that has already ended matches nothing.
void AudioManager::Stop(PlaybackId id)
{
    StopWhere([id](const Sound& sound) { return sound.Id == id; });
}

// [SECTION] Fades

void AudioManager::FadeWhere(FadeScope scope, std::optional<double> from, double to, double seconds,
                             Action onComplete)
{
    seconds = NonNegativeSeconds(seconds);
    for (Sound& sound : _sounds) {
        if (scope == FadeScope::Music && sound.Group != AudioGroup::Music) {
            continue;
        }
        Fade& level = sound.Level;
        // Without a start volume the fade takes over from the present level: a fade-out at 0.4
        // that is replaced goes on from 0.4 without a jump.
        level.From = from ? ClampUnit(*from) : level.Value;
        level.To = ClampUnit(to);
        level.Elapsed = 0.0;
        level.Duration = seconds;
        // Advance skips a fade of zero length, so its end value has to be set here.
        level.Value = seconds > 0 ? level.From : level.To;
    }
    if (onComplete) {
        // The action hangs on a timer of its own, not on a sound, so it comes due even when there
        // was nothing to fade. For zero seconds it is queued and still runs in Update, not inside
        // this call.
        if (seconds > 0) {
            _timers.push_back({seconds, std::move(onComplete)});
        } else {
            _dueActions.push_back(std::move(onComplete));
        }
    }
}

// Faded sounds are not stopped: they stay in the model at level 0, and a looping one keeps the
// device awake until a stop call removes it.
void AudioManager::FadeOutAll(double seconds, Action onComplete)
{
    FadeWhere(FadeScope::All, std::nullopt, 0.0, seconds, std::move(onComplete));
}

void AudioManager::FadeOutMusic(double seconds, Action onComplete)
{
    FadeWhere(FadeScope::Music, std::nullopt, 0.0, seconds, std::move(onComplete));
}

void AudioManager::FadeInAll(double seconds, Action onComplete)
{
    FadeWhere(FadeScope::All, 0.0, 1.0, seconds, std::move(onComplete));
}

void AudioManager::FadeInMusic(double seconds, Action onComplete)
{
    FadeWhere(FadeScope::Music, 0.0, 1.0, seconds, std::move(onComplete));
}

void AudioManager::FadeMusic(double fromVolume, double toVolume, double seconds, Action onComplete)
{
    FadeWhere(FadeScope::Music, fromVolume, toVolume, seconds, std::move(onComplete));
}

// [SECTION] Volume and mute

void AudioManager::SetBaseVolume(AudioGroup group, double volume)
{
    _baseVolume[GroupIndex(group)] = ClampUnit(volume);
}

double AudioManager::BaseVolume(AudioGroup group) const { return _baseVolume[GroupIndex(group)]; }

void AudioManager::SetDevicePaused(bool paused)
{
    if (paused == _devicePaused) {
        return;
    }
    _devicePaused = paused;
    if (_device) {
        _device->SetPaused(paused);
    }
}

void AudioManager::SetPlayerVolume(AudioGroup group, double volume)
{
    _playerVolume[GroupIndex(group)] = ClampUnit(volume);
}

double AudioManager::PlayerVolume(AudioGroup group) const { return _playerVolume[GroupIndex(group)]; }

void AudioManager::Mute(AudioGroup group) { _muted[GroupIndex(group)] = true; }

void AudioManager::Unmute(AudioGroup group) { _muted[GroupIndex(group)] = false; }

bool AudioManager::IsMuted(AudioGroup group) const { return _muted[GroupIndex(group)]; }

double AudioManager::VolumeOf(const Sound& sound) const
{
    const std::size_t group = GroupIndex(sound.Group);
    if (_muted[group]) {
        return 0.0;
    }
    // Player 0.5, base 0.8, rate 1 and fade 0.5 give 0.2. The rate has no upper limit of its own,
    // so the product is clamped here.
    return std::clamp(_playerVolume[group] * _baseVolume[group] * sound.VolumeRate * sound.Level.Value, 0.0, 1.0);
}

// [SECTION] The frame step

void AudioManager::ReleaseFinishedChannels()
{
    if (_device == nullptr) {
        return;
    }
    // A channel is handed out again only after its report was collected, so
    // a report always concerns the sound holding the channel now.
    for (int channel : _device->CollectFinished()) {
        for (Sound& sound : _sounds) {
            if (sound.Channel == channel) {
                // Forgetting the number keeps later halts and volume changes away from whatever
                // sound gets the channel next. The sound itself stays in the model until its own
                // time is up.
                sound.Channel = -1;
            }
        }
    }
}

void AudioManager::Advance(Sound& sound, double seconds)
{
    double sounding = seconds;
    if (!sound.Started) {
        sound.DelayLeft -= seconds;
        if (sound.DelayLeft > timeTolerance) {
            sounding = 0.0;
        } else {
            sound.Started = true;
            // The part of the step beyond the delay already counts as played: with 0.04 s of delay
            // left, a step of 0.06 s sounds for 0.02 s.
            sounding = std::max(-sound.DelayLeft, 0.0);
            sound.DelayLeft = 0.0;
        }
    }
    sound.Played += sounding;

    Fade& level = sound.Level;
    // Uses the whole step even while the sound is delayed, since a fade counts from its call. From
    // 1 to 0 over 1 s, the level is 0.75 after 0.25 s.
    if (level.Elapsed < level.Duration) {
        level.Elapsed += seconds;
        const double progress =
            level.Elapsed >= level.Duration - timeTolerance ? 1.0 : level.Elapsed / level.Duration;
        level.Value = level.From + (level.To - level.From) * progress;
        if (progress >= 1.0) {
            // Pins a fade that ended within the tolerance to its full length; otherwise it would
            // still count as moving and SecondsUntilDue would return 0.
            level.Elapsed = level.Duration;
        }
    }
}

void AudioManager::SendToMixer(Sound& sound)
{
    if (_device == nullptr || !sound.Started) {
        return;
    }
    const int volume = MixerDevice::ToMixerVolume(VolumeOf(sound));
    if (!sound.SentToMixer) {
        // Set before the result is known, so a sound that gets no channel is not offered again and
        // runs on unheard in the model.
        sound.SentToMixer = true;
        sound.Channel = sound.Sample->Stream != nullptr ? _device->Play(*sound.Sample->Stream, sound.Loop, volume)
                                                        : _device->Play(*sound.Sample->Chunk, sound.Loop, volume);
        sound.SentVolume = volume;
        // A device that could not be opened again has said so once already.
        if (sound.Channel == -1 && !_device->IsAsleep()) {
            Log::Warning("Audio: no free channel for '" + sound.Key + "'; it plays unheard");
        }
    } else if (sound.Channel != -1 && volume != sound.SentVolume) {
        _device->SetVolume(sound.Channel, volume);
        sound.SentVolume = volume;
    }
}

std::size_t AudioManager::ReleaseUnusedClips(double keepSeconds)
{
    std::size_t released = 0;
    for (auto clip = _clips.begin(); clip != _clips.end();) {
        const Clip* sample = clip->second.get();
        const double keep = sample->AwaitingPlay ? std::max(keepSeconds, PreloadedKeepSeconds) : keepSeconds;
        if (IsPlaying(sample) || _clock - sample->LastUsed < keep) {
            ++clip;
            continue;
        }
        clip = EraseClip(clip);
        ++released;
    }
    return released;
}

bool AudioManager::IsPlaying(const Clip* clip) const
{
    return std::any_of(_sounds.begin(), _sounds.end(), [clip](const Sound& sound) { return sound.Sample == clip; });
}

void AudioManager::TrimDecodedToBudget()
{
    while (_decodedBytes > _decodedBudget) {
        auto oldest = _clips.end();
        for (auto clip = _clips.begin(); clip != _clips.end(); ++clip) {
            const Clip& sample = *clip->second;
            if (sample.Bytes == 0 || sample.AwaitingPlay || IsPlaying(&sample)) {
                continue;
            }
            if (oldest == _clips.end() || sample.LastUsed < oldest->second->LastUsed) {
                oldest = clip;
            }
        }
        if (oldest == _clips.end()) {
            return;  // all of it plays or is wanted
        }
        EraseClip(oldest);
    }
}

// Shared by Update and SecondsUntilDue so that the promised wake-up and the actual closing follow
// the same conditions.
bool AudioManager::DeviceMaySleep() const
{
    return MixerDevice::CanSleep && _device != nullptr && !_device->IsAsleep() && _sounds.empty();
}

double AudioManager::SecondsUntilDue() const
{
    if (!_dueActions.empty()) {
        return 0;
    }
    double due = std::numeric_limits<double>::infinity();
    for (const Timer& timer : _timers) {
        due = std::min(due, timer.Left);
    }
    if (DeviceMaySleep()) {
        // Last used at 10 s and now at 10.5 s, the device is due to close in 1.5 s.
        due = std::min(due, _deviceLastUsed + IdleSecondsBeforeSleep - _clock);
    }
    for (const Sound& sound : _sounds) {
        // A moving fade changes the volume from frame to frame, so the loop may not sleep at all.
        if (sound.Level.Elapsed < sound.Level.Duration) {
            return 0;
        }
        if (!sound.Started) {
            due = std::min(due, sound.DelayLeft);
        } else if (sound.Loop == Looping::Once) {
            // Looping sounds that have started add no time of their own, because nothing about
            // them comes due.
            due = std::min(due, sound.Sample->Seconds - sound.Played);
        }
    }
    return std::max(0.0, due);
}

void AudioManager::Update(double unscaledDeltaSeconds)
{
    const double seconds = NonNegativeSeconds(unscaledDeltaSeconds);
    _clock += seconds;
    if (_device != nullptr) {
        _device->SettleIfDone();
    }
    TakeDecodesDone();
    ReleaseFinishedChannels();

    for (auto timer = _timers.begin(); timer != _timers.end();) {
        timer->Left -= seconds;
        if (timer->Left <= timeTolerance) {
            _dueActions.push_back(std::move(timer->Run));
            timer = _timers.erase(timer);
        } else {
            ++timer;
        }
    }

    for (Sound& sound : _sounds) {
        Advance(sound, seconds);
    }
    // A one-shot effect that has played out leaves its channel to finish the
    // last buffer by itself; the channel comes back with the mixer's report.
    // Music is cut instead: there is one music stream, and the next music
    // must not find it still busy with the end of this one.
    auto playedOut = std::stable_partition(_sounds.begin(), _sounds.end(), [](const Sound& sound) {
        return !(sound.Started && sound.Loop == Looping::Once && sound.Played >= sound.Sample->Seconds - timeTolerance);
    });
    for (auto sound = playedOut; sound != _sounds.end(); ++sound) {
        if (sound->Channel == MixerDevice::MusicStream) {
            _device->Halt(sound->Channel);
        }
        if (sound->OnComplete) {
            _dueActions.push_back(std::move(sound->OnComplete));
        }
    }
    _sounds.erase(playedOut, _sounds.end());
    if (_decodedBytes > _decodedBudget) {
        TrimDecodedToBudget();
    }

    for (Sound& sound : _sounds) {
        SendToMixer(sound);
    }
    if (!_sounds.empty()) {
        _deviceLastUsed = _clock;
    } else if (DeviceMaySleep() && _clock - _deviceLastUsed >= IdleSecondsBeforeSleep - timeTolerance) {
        _device->Sleep();
    }

    // Actions queued by these actions wait for the next Update.
    std::vector<Action> due = std::move(_dueActions);
    _dueActions.clear();
    for (Action& action : due) {
        action();
    }
}

// [SECTION] Reports

SoundState AudioManager::StateOf(const Sound& sound) const
{
    return SoundState{
        .Id = sound.Id,
        .Group = sound.Group,
        .Key = sound.Key,
        .Phase = sound.Started ? SoundPhase::Sounding : SoundPhase::Delayed,
        .VolumeRate = sound.VolumeRate,
        .Fade = sound.Level.Value,
        .Pitch = sound.Pitch,
        .Loop = sound.Loop,
        .Volume = VolumeOf(sound),
        .PlayedSeconds = sound.Played,
        .Channel = sound.Channel,
    };
}

std::vector<SoundState> AudioManager::Playing() const
{
    std::vector<SoundState> states;
    states.reserve(_sounds.size());
    // Two passes put music first while keeping play order within each group. The states are
    // copies, so they stay valid when the model moves on.
    for (AudioGroup group : {AudioGroup::Music, AudioGroup::Effects}) {
        for (const Sound& sound : _sounds) {
            if (sound.Group == group) {
                states.push_back(StateOf(sound));
            }
        }
    }
    return states;
}

// PlayMusic stops the old music before adding the new, so the first match is the only one. Delayed
// music is reported too.
std::optional<SoundState> AudioManager::Music() const
{
    for (const Sound& sound : _sounds) {
        if (sound.Group == AudioGroup::Music) {
            return StateOf(sound);
        }
    }
    return std::nullopt;
}

}  // namespace engine

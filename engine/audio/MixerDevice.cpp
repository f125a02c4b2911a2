#include "engine/audio/MixerDevice.h"

#include "engine/audio/BrowserAudio.h"
#include "engine/audio/PitchResampler.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace engine {
namespace {

// The mixer's finished callback carries no user data.
std::atomic<MixerDevice*> openDevice{nullptr};

constexpr int requestedRate = 44100;
constexpr int requestedChannels = 2;
// 1024 frames at 44.1 kHz is 23 ms of latency: enough headroom on a phone,
// small enough for a tap's click.
constexpr int bufferFrames = 1024;

// The chunks' and streams' destructors call into the mixer, which must not
// be in the middle of closing then.
void SettleOpenDevice()
{
    if (MixerDevice* device = openDevice.load()) {
        device->Settle();
    }
}

// Opens SDL audio and the mixer with the given driver (null: SDL's choice).
bool TryOpen(const char* driver)
{
    if (driver != nullptr) {
        // An override beats a SDL_AUDIODRIVER variable naming a driver that failed.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    }
    bool opened = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: no audio driver (") + SDL_GetError() + ")");
    } else if (Mix_OpenAudioDevice(requestedRate, AUDIO_S16SYS, requestedChannels, bufferFrames, nullptr, 0) != 0) {
        Log::Warning(std::string("Audio: cannot open the audio device (") + Mix_GetError() + ")");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        opened = true;
    }
    if (driver != nullptr) {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    return opened;
}

}  // namespace

int MixerDevice::ToMixerVolume(double volume)
{
    return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
}

MixerChunk::MixerChunk(Mix_Chunk* chunk) : _chunk(chunk) {}

MixerChunk::MixerChunk(std::vector<std::int16_t> samples) : _ownedSamples(std::move(samples))
{
    // What Mix_QuickLoad_RAW makes, without its insisting on an open device:
    // a chunk that points at the buffer and does not own it. Mix_FreeChunk
    // frees it with SDL_free, so it comes from SDL_malloc.
    _chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (_chunk == nullptr) {
        throw std::bad_alloc();
    }
    _chunk->allocated = 0;
    _chunk->abuf = reinterpret_cast<Uint8*>(_ownedSamples.data());
    _chunk->alen = static_cast<Uint32>(_ownedSamples.size() * sizeof(std::int16_t));
    _chunk->volume = MIX_MAX_VOLUME;
}

MixerChunk::~MixerChunk()
{
    // Halts any channel still playing it before the buffer goes.
    SettleOpenDevice();
    Mix_FreeChunk(_chunk);
}

MixerMusic::~MixerMusic()
{
    SettleOpenDevice();
    Mix_FreeMusic(_music);
}

std::unique_ptr<MixerDevice> MixerDevice::Open()
{
    if (openDevice.load() != nullptr) {
        throw std::logic_error("Audio: only one mixer device can be open at a time");
    }
    // Ogg support is loaded on demand; WAVE needs nothing.
    Mix_Init(MIX_INIT_OGG);
    if (!TryOpen(nullptr) && !TryOpen("dummy")) {
        Mix_Quit();
        return nullptr;
    }
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    const char* driver = SDL_GetCurrentAudioDriver();
    std::unique_ptr<MixerDevice> device(new MixerDevice(driver != nullptr ? driver : "", rate, channels));
    Log::Info("Audio: " + device->DriverName() + " driver, " + std::to_string(rate) + " Hz, " +
              std::to_string(channels) + " channels");
    return device;
}

MixerDevice::MixerDevice(std::string driverName, int sampleRate, int outputChannels)
    : _driverName(std::move(driverName)),
      _sampleRate(sampleRate),
      _outputChannels(outputChannels),
      _channelBusy(ChannelCount, false)
{
    openDevice.store(this);
    HookCallbacks();
}

void MixerDevice::HookCallbacks()
{
    Mix_AllocateChannels(ChannelCount);
    Mix_ChannelFinished(&MixerDevice::OnChannelFinished);
    Mix_HookMusicFinished(&MixerDevice::OnMusicFinished);
}

MixerDevice::~MixerDevice()
{
    Settle();
    // Taken under the mixer's lock: once this returns the audio thread no
    // longer calls into this object.
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    openDevice.store(nullptr);
    if (!_asleep || !SleepCloses) {
        // The mixer keeps its channel count when closed but not the channels.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
    }
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerDevice::OnChannelFinished(int channel)
{
    MixerDevice* device = openDevice.load();
    if (device == nullptr) {
        return;
    }
    std::lock_guard lock(device->_finishedMutex);
    device->_finished.push_back(channel);
}

void MixerDevice::OnMusicFinished()
{
    OnChannelFinished(MusicStream);
}

std::vector<int> MixerDevice::CollectFinished()
{
    std::vector<int> finished;
    {
        std::lock_guard lock(_finishedMutex);
        finished.swap(_finished);
    }
    for (int channel : finished) {
        if (channel == MusicStream) {
            _musicBusy = false;
        } else if (channel >= 0 && channel < ChannelCount) {
            _channelBusy[static_cast<std::size_t>(channel)] = false;
        }
    }
    return finished;
}

void MixerDevice::Settle()
{
    if (!_switching.joinable()) {
        return;
    }
    _switching.join();
    if (_opening) {
        _opening = false;
        if (_openingFailure.empty()) {
            _wakeFailed = false;
        } else {
            _asleep = true;
            NoteWakeFailure(_openingFailure);
        }
    }
}

void MixerDevice::SettleIfDone()
{
    if (_switching.joinable() && _switchesDone.load() == _switchesStarted) {
        Settle();
    }
}

void MixerDevice::Sleep()
{
    Settle();
    if (!CanSleep || _asleep) {
        return;
    }
    // Halted here, on the frame-loop thread, so that their reports are
    // dropped with the rest of the bookkeeping: nothing holds a channel now.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    {
        std::lock_guard lock(_finishedMutex);
        _finished.clear();
    }
    std::fill(_channelBusy.begin(), _channelBusy.end(), false);
    _musicBusy = false;
    _asleep = true;
    if constexpr (!SleepCloses) {
        SuspendBrowserSound(true);
        return;
    }
    ++_switchesStarted;
    _switching = std::thread([this] {
        Mix_CloseAudio();
        ++_switchesDone;
    });
}

std::string MixerDevice::Reopen()
{
    // The same format as the first opening (no changes allowed), so what was
    // decoded for it plays as before.
    if (Mix_OpenAudioDevice(_sampleRate, AUDIO_S16SYS, _outputChannels, bufferFrames, nullptr, 0) != 0) {
        const std::string reason = Mix_GetError();
        return reason.empty() ? "no reason given" : reason;
    }
    HookCallbacks();
    return {};
}

void MixerDevice::NoteWakeFailure(const std::string& reason)
{
    if (!_wakeFailed) {
        Log::Warning("Audio: cannot open the audio device again (" + reason + ")");
        _wakeFailed = true;
    }
}

bool MixerDevice::Wake()
{
    Settle();
    if (!_asleep) {
        return true;
    }
    if constexpr (!SleepCloses) {
        SuspendBrowserSound(false);
        _asleep = false;
        return true;
    }
    if (std::string failure = Reopen(); !failure.empty()) {
        NoteWakeFailure(failure);
        return false;
    }
    _asleep = false;
    _wakeFailed = false;
    return true;
}

void MixerDevice::WakeInBackground()
{
    SettleIfDone();
    if (!_asleep || _opening) {
        return;
    }
    if constexpr (!SleepCloses) {
        Wake();   // a resumed context starts by itself, on no thread of ours
        return;
    }
    // The frame thread makes no mixer call until Settle has joined this
    // thread, so the opening has the mixer to itself; a closing still under
    // way is waited for there, not here. The callbacks it hooks report to
    // this object, which outlives the thread (its destructor settles first).
    _asleep = false;
    _opening = true;
    _openingFailure.clear();
    ++_switchesStarted;
    _switching = std::thread([this, closing = std::move(_switching)]() mutable {
        if (closing.joinable()) {
            closing.join();
        }
        _openingFailure = Reopen();
        // SDL keeps this thread's error text until asked to free it.
        SDL_TLSCleanup();
        ++_switchesDone;
    });
}

std::unique_ptr<MixerChunk> MixerDevice::Load(const std::filesystem::path& path)
{
    if (std::optional<std::vector<std::int16_t>> samples = DecodeSoundFile(path, _sampleRate, _outputChannels)) {
        return std::make_unique<MixerChunk>(std::move(*samples));
    }
    // A format only the mixer reads; it decodes into the open device's format.
    Wake();
    SDL_RWops* file = SDL_RWFromFile(path.string().c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    // The file is closed here rather than by the mixer, which forgets to when
    // it does not recognise the format.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (chunk == nullptr) {
        throw std::runtime_error(Mix_GetError());
    }
    return std::make_unique<MixerChunk>(chunk);
}

std::unique_ptr<MixerMusic> MixerDevice::LoadMusic(const std::filesystem::path& path)
{
    Wake();
    Mix_Music* music = Mix_LoadMUS(path.string().c_str());
    if (music == nullptr) {
        throw std::runtime_error(Mix_GetError());
    }
    return std::make_unique<MixerMusic>(music);
}

double MixerDevice::Seconds(const MixerMusic& music) const
{
    // Unknown for a few stream formats; such music never ends by itself.
    const double seconds = Mix_MusicDuration(music.Get());
    return seconds > 0 ? seconds : std::numeric_limits<double>::infinity();
}

std::span<const std::int16_t> MixerDevice::Samples(const MixerChunk& chunk)
{
    const Mix_Chunk* mixed = chunk.Get();
    return {reinterpret_cast<const std::int16_t*>(mixed->abuf), mixed->alen / sizeof(std::int16_t)};
}

std::unique_ptr<MixerChunk> MixerDevice::Resample(const MixerChunk& source, double pitch)
{
    return std::make_unique<MixerChunk>(ResampleForPitch(Samples(source), _outputChannels, pitch));
}

double MixerDevice::Seconds(const MixerChunk& chunk) const
{
    const double frameBytes = static_cast<double>(sizeof(std::int16_t)) * _outputChannels;
    return chunk.Get()->alen / frameBytes / _sampleRate;
}

int MixerDevice::Play(const MixerChunk& chunk, Looping loop, int mixerVolume)
{
    if (!Wake()) {
        return -1;
    }
    auto free = std::find(_channelBusy.begin(), _channelBusy.end(), false);
    if (free == _channelBusy.end()) {
        return -1;
    }
    int channel = static_cast<int>(free - _channelBusy.begin());
    // The volume goes first so that not one buffer is mixed at the old one.
    Mix_Volume(channel, mixerVolume);
    if (Mix_PlayChannel(channel, chunk.Get(), loop == Looping::Forever ? -1 : 0) < 0) {
        Log::Warning(std::string("Audio: cannot start a channel (") + Mix_GetError() + ")");
        return -1;
    }
    *free = true;
    return channel;
}

int MixerDevice::Play(const MixerMusic& music, Looping loop, int mixerVolume)
{
    if (!Wake()) {
        return -1;
    }
    if (_musicBusy) {
        return -1;
    }
    Mix_VolumeMusic(mixerVolume);
    if (Mix_PlayMusic(music.Get(), loop == Looping::Forever ? -1 : 1) < 0) {
        Log::Warning(std::string("Audio: cannot start the music (") + Mix_GetError() + ")");
        return -1;
    }
    _musicBusy = true;
    return MusicStream;
}

void MixerDevice::SetVolume(int channel, int mixerVolume)
{
    Settle();
    if (_asleep) {
        return;  // nothing plays
    }
    if (channel == MusicStream) {
        Mix_VolumeMusic(mixerVolume);
    } else {
        Mix_Volume(channel, mixerVolume);
    }
}

void MixerDevice::SetPaused(bool paused)
{
    Settle();
    if (_asleep) {
        return;  // nothing plays
    }
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

void MixerDevice::Halt(int channel)
{
    Settle();
    if (_asleep) {
        return;  // nothing plays
    }
    // The channel stays busy until its finished report has been collected.
    if (channel == MusicStream) {
        Mix_HaltMusic();
    } else {
        Mix_HaltChannel(channel);
    }
}

}  // namespace engine

#include "engine/audio/SoundDecodeWorker.h"

#include "engine/audio/PitchResampler.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/audio/SoundFile.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace engine {

SoundDecodeWorker::SoundDecodeWorker(int sampleRate, int channels) : _sampleRate(sampleRate), _channels(channels) {}

SoundDecodeWorker::~SoundDecodeWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _changed.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool SoundDecodeWorker::Gives(std::string_view key, long pitchKey, const std::string& jobKey, long jobPitchKey)
{
    return jobKey == key && (jobPitchKey == pitchKey || pitchKey == 1000);
}

void SoundDecodeWorker::Queue(SoundDecodeJob job)
{
    if (!Available) {
        return;
    }
    if (!_thread.joinable()) {
        PrepareSoundDecoding();
        _thread = std::thread([this] { Run(); });
    }
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _changed.notify_all();
}

bool SoundDecodeWorker::Has(std::string_view key, long pitchKey) const
{
    std::lock_guard lock(_mutex);
    if (_busy && Gives(key, pitchKey, _busyKey, _busyPitchKey)) {
        return true;
    }
    return std::any_of(_jobs.begin(), _jobs.end(),
                       [&](const SoundDecodeJob& job) { return Gives(key, pitchKey, job.Key, job.PitchKey); }) ||
           std::any_of(_done.begin(), _done.end(),
                       [&](const DecodedSound& done) { return Gives(key, pitchKey, done.Key, done.PitchKey); });
}

DecodedSound SoundDecodeWorker::WaitFor(std::string_view key, long pitchKey)
{
    std::unique_lock lock(_mutex);
    auto queued = std::find_if(_jobs.begin(), _jobs.end(),
                               [&](const SoundDecodeJob& job) { return Gives(key, pitchKey, job.Key, job.PitchKey); });
    if (queued != _jobs.end() && queued != _jobs.begin()) {
        // Not started and wanted now: it goes next.
        SoundDecodeJob job = std::move(*queued);
        _jobs.erase(queued);
        _jobs.push_front(std::move(job));
    }
    auto done = _done.end();
    _changed.wait(lock, [&] {
        done = std::find_if(_done.begin(), _done.end(),
                            [&](const DecodedSound& sound) { return Gives(key, pitchKey, sound.Key, sound.PitchKey); });
        return done != _done.end();
    });
    DecodedSound sound = std::move(*done);
    _done.erase(done);
    return sound;
}

std::vector<DecodedSound> SoundDecodeWorker::TakeDone()
{
    std::vector<DecodedSound> done;
    std::lock_guard lock(_mutex);
    done.swap(_done);
    return done;
}

void SoundDecodeWorker::Finish()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

DecodedSound SoundDecodeWorker::Decode(const SoundDecodeJob& job) const
{
    DecodedSound sound{.Key = job.Key, .PitchKey = job.PitchKey, .AskedAt = job.AskedAt};
    try {
        if (_channels == 0) {
            sound.Seconds = MeasureSoundFile(job.File).Seconds();
        } else if (std::optional<std::vector<std::int16_t>> samples =
                       DecodeSoundFile(job.File, _sampleRate, _channels)) {
            sound.Samples = std::move(*samples);
            if (job.PitchKey != 1000) {
                sound.Pitched = ResampleForPitch(sound.Samples, _channels, static_cast<double>(job.PitchKey) / 1000.0);
            }
        } else {
            sound.ForTheMixer = true;
        }
    } catch (const std::exception& error) {
        sound.Error = error.what();
    }
    return sound;
}

void SoundDecodeWorker::Run()
{
    // What SDL keeps for this thread (its error text) is freed only on
    // request for a thread SDL did not start.
    struct ThreadEnd {
        ~ThreadEnd() { SDL_TLSCleanup(); }
    } threadEnd;
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_stopping) {
            return;
        }
        SoundDecodeJob job = std::move(_jobs.front());
        _jobs.pop_front();
        _busy = true;
        _busyKey = job.Key;
        _busyPitchKey = job.PitchKey;
        lock.unlock();
        DecodedSound sound = Decode(job);
        lock.lock();
        _busy = false;
        _done.push_back(std::move(sound));
        _changed.notify_all();
    }
}

}  // namespace engine

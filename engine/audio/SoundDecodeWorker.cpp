#include "engine/audio/SoundDecodeWorker.h"

#include "engine/audio/PitchResampler.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/audio/SoundFile.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace engine {

SoundDecodeWorker::SoundDecodeWorker(int sampleRate, int channels, JobPool* pool)
    : _sampleRate(sampleRate)
    , _channels(channels)
    , _pool(pool)
{
}

SoundDecodeWorker::~SoundDecodeWorker()
{
    {
        std::lock_guard lock(_mutex);
        _jobs.clear();
    }
    _group.reset();
    _ownPool.reset();
}

JobGroup& SoundDecodeWorker::Jobs()
{
    if (_group == nullptr) {
        PrepareSoundDecoding();
        if (_pool == nullptr) {
            _ownPool = std::make_unique<JobPool>(1, [] { SDL_TLSCleanup(); });
            _pool = _ownPool.get();
        }
        _group = std::make_unique<JobGroup>(*_pool, "sound decoding");
    }
    return *_group;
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
    JobGroup& jobs = Jobs();
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    jobs.Submit(JobPriority::Low, [this] { DecodeNext(); });
}

bool SoundDecodeWorker::Has(std::string_view key, long pitchKey) const
{
    std::lock_guard lock(_mutex);
    if (std::any_of(_busy.begin(), _busy.end(),
                    [&](const auto& busy) { return Gives(key, pitchKey, busy.first, busy.second); })) {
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
    if (queued != _jobs.end()) {
        // Not started and wanted now: it goes next, on the worker kept for
        // what a frame waits for.
        SoundDecodeJob job = std::move(*queued);
        _jobs.erase(queued);
        _jobs.push_front(std::move(job));
        lock.unlock();
        Jobs().Submit(JobPriority::High, [this] { DecodeNext(); });
        _pool->RunQueued();
        lock.lock();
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
    if (_pool != nullptr) {
        _pool->RunQueued();
    }
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _jobs.empty() && _busy.empty(); });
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

void SoundDecodeWorker::DecodeNext()
{
    // One job for each sound queued (and one more for a sound waited for):
    // whichever runs first takes the sound at the front.
    std::unique_lock lock(_mutex);
    if (_jobs.empty()) {
        return;
    }
    SoundDecodeJob job = std::move(_jobs.front());
    _jobs.pop_front();
    _busy.emplace_back(job.Key, job.PitchKey);
    lock.unlock();
    DecodedSound sound = Decode(job);
    lock.lock();
    _busy.erase(std::find(_busy.begin(), _busy.end(), std::pair{job.Key, job.PitchKey}));
    _done.push_back(std::move(sound));
    _changed.notify_all();
}

}  // namespace engine

#pragma once
// The audio manager's decode worker: sounds asked for ahead (Preload) are
// decoded here, as jobs of the engine's pool (JobPool.h), so the frame that asks pays nothing
// for them. A job is a file and a pitch; the worker decodes the file whole
// into the device's format (SoundDecoder.h) and, for a pitch other than 1,
// makes the copy at that pitch as well; without a device it only measures
// the file's length (SoundFile.h). The frame thread takes what is done and
// makes the mixer's chunks of it (TakeDone), or, when it wants a sound the
// worker has in hand, has that job go first and waits for it (WaitFor), so
// a sound is never decoded twice. The worker touches no mixer state.
//
// Each job queued is a Low job of the pool, and a sound waited for a High
// one; a worker made without a pool makes a pool of one thread of its own
// at the first job. The destructor drops the jobs not started and waits for
// those under way. Given a synchronous pool, sounds decode when the pool
// runs its jobs, or when WaitFor or Finish waits for them. The browser
// build has no threads: there Available is false and the manager decodes
// as it is asked.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/JobPool.h"

namespace engine {

struct SoundDecodeJob {
    std::string Key;
    // The pitch in thousandths (1000: as recorded).
    long PitchKey = 1000;
    std::filesystem::path File;
    // The manager's clock when it was asked for, handed back with the result.
    double AskedAt = 0.0;
};

struct DecodedSound {
    std::string Key;
    long PitchKey = 1000;
    double AskedAt = 0.0;
    // The file's samples in the device's format and, when the pitch is not
    // 1, their copy at it (both empty without a device).
    std::vector<std::int16_t> Samples;
    std::vector<std::int16_t> Pitched;
    // Without a device: the file's length at pitch 1.
    double Seconds = 0.0;
    // Why it failed ("" when it did not).
    std::string Error;
    // A format only the mixer reads: the frame thread loads it when played.
    bool ForTheMixer = false;
};

class SoundDecodeWorker {
public:
#ifdef __EMSCRIPTEN__
    static constexpr bool Available = false;
#else
    static constexpr bool Available = true;
#endif

    // The device's format; channels 0 for no device (lengths only).
    SoundDecodeWorker(int sampleRate, int channels, JobPool* pool = nullptr);
    ~SoundDecodeWorker();
    SoundDecodeWorker(const SoundDecodeWorker&) = delete;
    SoundDecodeWorker& operator=(const SoundDecodeWorker&) = delete;

    void Queue(SoundDecodeJob job);
    // Whether a job that gives this sound is queued, under way or done and
    // not taken. Every job gives its file at pitch 1 too.
    bool Has(std::string_view key, long pitchKey) const;
    // The result of such a job (Has must be true): put first if still
    // queued, and waited for.
    DecodedSound WaitFor(std::string_view key, long pitchKey);
    // The results done so far; never waits.
    std::vector<DecodedSound> TakeDone();
    // Waits until every job is done (tests; TakeDone then has them all).
    void Finish();

private:
    static bool Gives(std::string_view key, long pitchKey, const std::string& jobKey, long jobPitchKey);
    DecodedSound Decode(const SoundDecodeJob& job) const;
    // A job of the pool: decodes the first queued sound.
    void DecodeNext();
    JobGroup& Jobs();

    const int _sampleRate;
    const int _channels;
    JobPool* _pool;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<SoundDecodeJob> _jobs;
    // The jobs under way: key and pitch.
    std::vector<std::pair<std::string, long>> _busy;
    std::vector<DecodedSound> _done;
    // Made at the first job (the pool too when none was given); destroyed
    // first, so no job runs once the worker is going.
    std::unique_ptr<JobPool> _ownPool;
    std::unique_ptr<JobGroup> _group;
};

}  // namespace engine

#pragma once
// The audio manager's decode worker: sounds asked for ahead (Preload) are
// decoded here, on a thread of its own, so the frame that asks pays nothing
// for them. A job is a file and a pitch; the worker decodes the file whole
// into the device's format (SoundDecoder.h) and, for a pitch other than 1,
// makes the copy at that pitch as well; without a device it only measures
// the file's length (SoundFile.h). The frame thread takes what is done and
// makes the mixer's chunks of it (TakeDone), or, when it wants a sound the
// worker has in hand, has that job go first and waits for it (WaitFor), so
// a sound is never decoded twice. The worker touches no mixer state.
//
// The thread starts with the first job; the destructor drops the jobs not
// started and waits for the one under way. The browser build has no threads:
// there Available is false and the manager decodes as it is asked.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    SoundDecodeWorker(int sampleRate, int channels);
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
    void Run();

    const int _sampleRate;
    const int _channels;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<SoundDecodeJob> _jobs;
    // The job under way, if any.
    bool _busy = false;
    std::string _busyKey;
    long _busyPitchKey = 0;
    std::vector<DecodedSound> _done;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace engine

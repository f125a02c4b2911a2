#pragma once
// The sprite cache's pictures decoded off the frame thread.
//
// A picture queued (a path, its file and the scale to decode at) is decoded
// by a job of the engine's pool (JobPool.h) into a surface in the textures'
// own format; the frame thread takes what is done (TakeDone) or waits for
// one picture (WaitFor), and makes the textures. A path is in hand from its
// Queue until its result is taken: queued again meanwhile, it is not
// decoded twice. One Low job at a time decodes the queued pictures in
// turn (so pictures ahead take one picture's memory at a time, as one
// worker did), and a picture put first (wanted now) has a High job as well
// that takes only such pictures, so the worker kept for what a frame waits
// for is never busy with a picture decoded ahead. A decode that throws (out of memory) gives a result with
// the reason, like any decode that fails.
//
// With a software renderer a worker also makes the pages of a block of the
// texture's size ready (SdlAllocationOffer.h). Surfaces the frame thread
// has made into textures are freed by a job too (FreeLater): giving 8 MB
// back to the system takes a millisecond or two.
//
// Made without a pool (the web build) the queue is not Available and the
// cache decodes as it is asked. The destructor drops the pictures not
// started, waits for those under way and frees what is left.

#include <SDL_surface.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/JobPool.h"
#include "engine/resources/SdlAllocationOffer.h"

namespace engine {

// A picture decoded into memory, not yet a texture (any thread).
struct DecodedSprite {
    std::string Path;
    SDL_Surface* Surface = nullptr;
    // The file's own size (the surface may be smaller).
    int Width = 0;
    int Height = 0;
    bool Opaque = false;
    std::string Error;
    ReadyPages Pages;
};

// A picture's size at `scale` of its own, in whole pixels.
int ScaledSize(int size, float scale);

class PictureDecodeQueue {
public:
    // `readyPages`: make each texture's pages ready (a software renderer).
    PictureDecodeQueue(JobPool* pool, bool readyPages);
    ~PictureDecodeQueue();
    PictureDecodeQueue(const PictureDecodeQueue&) = delete;
    PictureDecodeQueue& operator=(const PictureDecodeQueue&) = delete;

    // Decodes `file` here, at `scale` of its size (what a job does).
    static DecodedSprite DecodeNow(const std::filesystem::path& file, std::string path, float scale);

    bool Available() const { return _jobs != nullptr; }
    // Queues the picture unless the path is in hand already (false then).
    bool Queue(std::string path, std::filesystem::path file, float scale);
    // The queued picture of `path` wanted now: first, with a High job;
    // false when it is not queued (not yet, or already started).
    bool PutFirst(std::string_view path);
    // Queued, being decoded, or done and not taken.
    bool Has(std::string_view path) const;
    std::size_t InHand() const;
    // The result for a path in hand (Has), waited for; `waitedSeconds`
    // gets the time spent waiting.
    DecodedSprite WaitFor(const std::string& path, double& waitedSeconds);
    // The results done so far; never waits.
    std::vector<DecodedSprite> TakeDone();
    // Waits until every picture in hand is done (TakeDone then has them).
    void Finish();
    // Frees the surface on a worker (here when not Available).
    void FreeLater(SDL_Surface* surface);
    // Logs the jobs that failed (the frame thread's log).
    void ReportFailures();

private:
    struct Job {
        std::string Path;
        std::filesystem::path File;
        float Scale = 1;
        bool Urgent = false;
    };
    // The Low job: decodes queued pictures until none is left.
    void DecodeAhead();
    // Decodes the picture at the front (a High job: only one wanted now);
    // false when there was none for it.
    bool DecodeNext(bool urgentOnly);
    void FreeSpent();
    // A synchronous pool runs its jobs here, before a wait.
    void RunSynchronousJobs();

    const bool _readyPages;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _queue;
    std::unordered_set<std::string> _inHand;
    std::vector<DecodedSprite> _done;
    std::vector<SDL_Surface*> _spent;
    // The Low job is queued or at work.
    bool _aheadJob = false;
    // Destroyed first: no job runs once the queue is going.
    std::unique_ptr<JobGroup> _jobs;
};

}  // namespace engine

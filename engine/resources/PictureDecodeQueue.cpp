#include "engine/resources/PictureDecodeQueue.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/resources/PictureDecoder.h"

namespace engine {

int ScaledSize(int size, float scale) { return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale))); }

PictureDecodeQueue::PictureDecodeQueue(JobPool* pool, bool readyPages)
    : _readyPages(readyPages)
{
    if (pool != nullptr) {
        _jobs = std::make_unique<JobGroup>(*pool, "picture decoding");
    }
}

PictureDecodeQueue::~PictureDecodeQueue()
{
    {
        std::lock_guard lock(_mutex);
        _queue.clear();
    }
    _jobs.reset();
    for (DecodedSprite& decoded : _done) {
        SDL_FreeSurface(decoded.Surface);
    }
    for (SDL_Surface* surface : _spent) {
        SDL_FreeSurface(surface);
    }
}

DecodedSprite PictureDecodeQueue::DecodeNow(const std::filesystem::path& file, std::string path, float scale)
{
    DecodedSprite decoded;
    decoded.Path = std::move(path);
    // Straight into the textures' own format and size, so that making the
    // texture copies the pixels without converting them again.
    DecodedPicture picture = DecodePicture(file, [scale](int fileWidth, int fileHeight, int& width, int& height) {
        width = ScaledSize(fileWidth, scale);
        height = ScaledSize(fileHeight, scale);
    });
    if (picture.Surface == nullptr) {
        decoded.Error = "The sprite \"" + decoded.Path + "\" cannot be decoded: " + picture.Error;
        return decoded;
    }
    decoded.Surface = picture.Surface;
    decoded.Width = picture.Width;
    decoded.Height = picture.Height;
    decoded.Opaque = picture.Opaque;
    return decoded;
}

bool PictureDecodeQueue::Queue(std::string path, std::filesystem::path file, float scale)
{
    {
        std::lock_guard lock(_mutex);
        if (!_inHand.insert(path).second) {
            return false;
        }
        _queue.push_back({std::move(path), std::move(file), scale});
        if (_aheadJob) {
            return true;  // the job at work takes it in turn
        }
        _aheadJob = true;
    }
    _jobs->Submit(JobPriority::Low, [this] { DecodeAhead(); });
    return true;
}

bool PictureDecodeQueue::PutFirst(std::string_view path)
{
    {
        std::lock_guard lock(_mutex);
        auto queued = std::find_if(_queue.begin(), _queue.end(), [&](const Job& job) { return job.Path == path; });
        if (queued == _queue.end()) {
            return false;
        }
        Job job = std::move(*queued);
        job.Urgent = true;
        _queue.erase(queued);
        _queue.push_front(std::move(job));
    }
    _jobs->Submit(JobPriority::High, [this] { DecodeNext(true); });
    return true;
}

bool PictureDecodeQueue::Has(std::string_view path) const
{
    std::lock_guard lock(_mutex);
    return _inHand.contains(std::string(path));
}

std::size_t PictureDecodeQueue::InHand() const
{
    std::lock_guard lock(_mutex);
    return _inHand.size();
}

DecodedSprite PictureDecodeQueue::WaitFor(const std::string& path, double& waitedSeconds)
{
    RunSynchronousJobs();
    std::unique_lock lock(_mutex);
    auto started = std::chrono::steady_clock::now();
    auto done = _done.end();
    _changed.wait(lock, [&] {
        done = std::find_if(_done.begin(), _done.end(), [&](const DecodedSprite& d) { return d.Path == path; });
        return done != _done.end();
    });
    waitedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    DecodedSprite decoded = std::move(*done);
    _done.erase(done);
    _inHand.erase(path);
    return decoded;
}

std::vector<DecodedSprite> PictureDecodeQueue::TakeDone()
{
    std::vector<DecodedSprite> done;
    std::lock_guard lock(_mutex);
    done.swap(_done);
    for (const DecodedSprite& decoded : done) {
        _inHand.erase(decoded.Path);
    }
    return done;
}

void PictureDecodeQueue::Finish()
{
    RunSynchronousJobs();
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _inHand.size() == _done.size(); });
}

void PictureDecodeQueue::FreeLater(SDL_Surface* surface)
{
    if (!Available()) {
        SDL_FreeSurface(surface);
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _spent.push_back(surface);
    }
    _jobs->Submit(JobPriority::Low, [this] { FreeSpent(); });
}

void PictureDecodeQueue::ReportFailures()
{
    if (Available()) {
        _jobs->ReportFailures();
    }
}

void PictureDecodeQueue::RunSynchronousJobs()
{
    if (Available()) {
        _jobs->Pool().RunQueued();
    }
}

void PictureDecodeQueue::FreeSpent()
{
    std::vector<SDL_Surface*> spent;
    {
        std::lock_guard lock(_mutex);
        spent.swap(_spent);
    }
    for (SDL_Surface* surface : spent) {
        SDL_FreeSurface(surface);
    }
}

void PictureDecodeQueue::DecodeAhead()
{
    // One picture after another, as long as there are any: pictures ahead
    // are decoded one at a time, so that their memory is one picture's.
    while (DecodeNext(false)) {
    }
}

bool PictureDecodeQueue::DecodeNext(bool urgentOnly)
{
    std::unique_lock lock(_mutex);
    if (_queue.empty() || (urgentOnly && !_queue.front().Urgent)) {
        if (!urgentOnly) {
            _aheadJob = false;
        }
        return false;
    }
    Job job = std::move(_queue.front());
    _queue.pop_front();
    lock.unlock();
    DecodedSprite decoded;
    try {
        decoded = DecodeNow(job.File, job.Path, job.Scale);
        if (_readyPages && decoded.Surface != nullptr) {
            decoded.Pages = ReadyPages::For(static_cast<std::size_t>(decoded.Surface->w) *
                                            static_cast<std::size_t>(decoded.Surface->h) * 4);
        }
    } catch (const std::exception& error) {
        // Out of memory, say: the load that waits for it gets the reason.
        SDL_FreeSurface(decoded.Surface);
        decoded = DecodedSprite{};
        decoded.Path = job.Path;
        decoded.Error = "The sprite \"" + job.Path + "\" cannot be decoded: " + error.what();
    }
    lock.lock();
    _done.push_back(std::move(decoded));
    _changed.notify_all();
    return true;
}

}  // namespace engine

#include "engine/app/RunReport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "engine/audio/AudioManager.h"
#include "engine/scene/World.h"
#include "engine/ui/UiRenderer.h"

namespace engine {
namespace {

// Taken as early as static initialisation allows: the start of the process
// as far as the program can tell.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
// The same moment on the wall clock, so that a tool that started the process
// can add the time before it (loading the program and its libraries).
const double processStartUnixMs =
    std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();

// Seconds of CPU the process has used, user and system.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory in kilobytes, from the kernel's own account.
long PeakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

}  // namespace

std::chrono::steady_clock::time_point ProcessStart() { return processStart; }

RunReport::RunReport(bool detailed, const FrameLoop& loop, const SpriteCache& sprites, const UiRenderer& renderer,
                     const AudioManager& audio, const World& world)
    : _detailed(detailed)
    , _loop(loop)
    , _sprites(sprites)
    , _renderer(renderer)
    , _audio(audio)
    , _world(world)
{
    if (_detailed) {
        _frameSeconds.reserve(1 << 16);
        _drawnFrameSeconds.reserve(1 << 16);
    }
}

void RunReport::NotePresented()
{
    if (!_firstPresentSeconds) {
        _firstPresentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
    }
}

double RunReport::SecondsToCpuMark() const
{
    if (!_runStarted || !_detailed || _cpuMarkTaken) {
        return std::numeric_limits<double>::infinity();
    }
    return 1.0 - std::chrono::duration<double>(std::chrono::steady_clock::now() - *_runStarted).count();
}

void RunReport::BeginFrame()
{
    _frameStart = std::chrono::steady_clock::now();
    _workAtFrameStart = _sprites.Work();
    _drawnAtFrameStart = _renderer.DrawnFrames();
    _takeSeconds = 0;
}

void RunReport::EndFrame()
{
    ++_frames;
    if (_runStarted && !_cpuMarkTaken &&
        std::chrono::steady_clock::now() - *_runStarted >= std::chrono::seconds(1)) {
        _cpuMarkTaken = true;
        _cpuAfterFirstSecond = CpuSeconds();
        _wallAfterFirstSecond = std::chrono::steady_clock::now();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _frameStart).count();
    if (_detailed && _frameSeconds.size() < _frameSeconds.capacity()) {
        _frameSeconds.push_back(seconds);
        if (_renderer.DrawnFrames() != _drawnAtFrameStart) {
            _drawnFrameSeconds.push_back({_frames, seconds});
        }
    }
    bool shows = _renderer.PictureChangeFrames() != _pictureChangeFrames;
    _pictureChangeFrames = _renderer.PictureChangeFrames();
    if (shows) {
        _longestPictureFrame = std::max(_longestPictureFrame, seconds);
    }
    bool picture = _sprites.PictureRequests() != _pictureRequests;
    _pictureRequests = _sprites.PictureRequests();
    bool requests = picture || _pictureLastFrame;
    if (requests) {
        _longestRequestFrame = std::max(_longestRequestFrame, seconds);
    }
    _pictureLastFrame = picture;
    if (_audio.PreloadRequests() != _preloadRequests) {
        _preloadRequests = _audio.PreloadRequests();
        _longestPreloadFrame = std::max(_longestPreloadFrame, seconds);
        _longestPreloadTime = std::max(_longestPreloadTime, _audio.PreloadSeconds() - _preloadSeconds);
        _preloadSeconds = _audio.PreloadSeconds();
    }
    if (_detailed && (shows || requests)) {
        NotePictureFrame(seconds, shows, requests);
    }
}

void RunReport::NotePictureFrame(double seconds, bool shows, bool requests)
{
    constexpr std::size_t kept = 8;
    if (_longestPictureFrames.size() >= kept && _longestPictureFrames.back().Seconds >= seconds) {
        return;
    }
    PictureFrame frame;
    frame.Seconds = seconds;
    frame.Frame = _loop.Time().FrameCount;
    frame.Shows = shows;
    frame.Requests = requests;
    for (int stage = 1; stage < 7; ++stage) {
        frame.StageStart[stage] = std::chrono::duration<double>(_stageStart[stage] - _frameStart).count();
    }
    const SpriteCache::TextureWork& now = _sprites.Work();
    frame.Work = {now.Made - _workAtFrameStart.Made, now.Bytes - _workAtFrameStart.Bytes,
                  now.MakeSeconds - _workAtFrameStart.MakeSeconds, now.WaitSeconds - _workAtFrameStart.WaitSeconds};
    if (frame.Work.Made > 0) {
        frame.LastMade = _sprites.LastMade();
    }
    frame.Scenes = _world.LoadedScenes().size();
    frame.TakeSeconds = _takeSeconds;
    if (_renderer.DrawnFrames() != _drawnAtFrameStart) {
        frame.Full = _renderer.LastFrameWasFull();
        frame.Fade = _renderer.LastFrameWasFade();
        for (const SDL_Rect& region : _renderer.DrawnRegions()) {
            frame.DrawnPixels += static_cast<long long>(region.w) * region.h;
        }
    }
    auto place = std::find_if(_longestPictureFrames.begin(), _longestPictureFrames.end(),
                              [&](const PictureFrame& other) { return other.Seconds < seconds; });
    _longestPictureFrames.insert(place, std::move(frame));
    if (_longestPictureFrames.size() > kept) {
        _longestPictureFrames.pop_back();
    }
}

void RunReport::Print() const
{
    double cpu = CpuSeconds();
    std::vector<double> sorted = _frameSeconds;
    std::sort(sorted.begin(), sorted.end());
    auto percentile = [&](double fraction) {
        if (sorted.empty()) return 0.0;
        std::size_t index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())));
        return sorted[index] * 1000;
    };
    std::printf("process-start-unix-ms %.1f\n", processStartUnixMs);
    std::printf("first-frame-ms %.1f\n", _firstPresentSeconds.value_or(-1) * 1000);
    for (const auto& [name, seconds] : _milestones) {
        std::printf("%s-ms %.1f\n", name.c_str(), seconds * 1000);
    }
    std::printf("peak-memory-kb %ld\n", PeakResidentKilobytes());
    std::printf("cpu-seconds %.3f\n", cpu);
    if (_cpuMarkTaken) {
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - _wallAfterFirstSecond).count();
        std::printf("cpu-percent-after-first-second %.2f (over %.1f s)\n",
                    100 * (cpu - _cpuAfterFirstSecond) / wall, wall);
    }
    std::printf("frames %llu\n", static_cast<unsigned long long>(_frames));
    std::printf("idle-waits %llu\n", static_cast<unsigned long long>(_idleWaits));
    std::printf("drawn-frames %llu\n", static_cast<unsigned long long>(_renderer.DrawnFrames()));
    std::printf("frame-ms-median %.3f\n", percentile(0.5));
    std::printf("frame-ms-p99 %.3f\n", percentile(0.99));
    std::printf("frame-thread-decodes %llu\n", static_cast<unsigned long long>(_sprites.FrameThreadDecodes()));
    std::printf("worker-decodes %llu\n", static_cast<unsigned long long>(_sprites.WorkerDecodes()));
    // The longest frame that drew a background or portrait appearing,
    // changing or fading; and the longest that asked for a picture (or
    // followed one that did), which also takes the frames building a screen.
    std::printf("picture-frame-ms-max %.3f\n", _longestPictureFrame * 1000);
    std::printf("picture-request-frame-ms-max %.3f\n", _longestRequestFrame * 1000);
    // Sounds decoded whole on the frame thread (a play that found nothing
    // ready), and what the frames that preloaded the coming lines' sounds cost.
    std::printf("sound-frame-thread-decodes %llu\n", static_cast<unsigned long long>(_audio.FrameThreadDecodes()));
    std::printf("sound-worker-decodes %llu\n", static_cast<unsigned long long>(_audio.WorkerDecodes()));
    std::printf("sound-preloads %llu\n", static_cast<unsigned long long>(_audio.PreloadRequests()));
    std::printf("sound-preload-frame-ms-max %.3f\n", _longestPreloadFrame * 1000);
    std::printf("sound-preload-ms-max %.3f\n", _longestPreloadTime * 1000);
    // The longest of either, stage by stage (the time of each stage), and
    // the textures made in them.
    for (const PictureFrame& frame : _longestPictureFrames) {
        static constexpr const char* names[7] = {"input", "early", "update", "tweens", "late", "render", "end"};
        std::printf("picture-frame %.3f ms, frame %llu (%s):", frame.Seconds * 1000,
                    static_cast<unsigned long long>(frame.Frame),
                    frame.Shows ? (frame.Requests ? "shows, requests" : "shows") : "requests");
        for (int stage = 0; stage < 7; ++stage) {
            double end = stage < 6 ? frame.StageStart[stage + 1] : frame.Seconds;
            std::printf(" %s %.2f", names[stage], (end - frame.StageStart[stage]) * 1000);
        }
        std::printf("; drew %.2f Mpx%s%s; textures %llu (%.1f MB) made in %.2f ms (%.2f ms taking decodes), waited %.2f ms "
                    "for decodes; %zu scenes%s%s\n",
                    static_cast<double>(frame.DrawnPixels) / 1e6, frame.Full ? " (full)" : "", frame.Fade ? " (fade)" : "",
                    static_cast<unsigned long long>(frame.Work.Made), static_cast<double>(frame.Work.Bytes) / (1 << 20),
                    frame.Work.MakeSeconds * 1000, frame.TakeSeconds * 1000, frame.Work.WaitSeconds * 1000, frame.Scenes,
                    frame.LastMade.empty() ? "" : "; last made ", frame.LastMade.c_str());
    }
    // Pictures made again at another scale (drawn larger, the window resized),
    // and the textures held at the end.
    std::printf("texture-retakes %llu\n", static_cast<unsigned long long>(_sprites.Retakes()));
    std::printf("texture-kb %zu\n", _sprites.ResidentBytes() / 1024);
    std::printf("prefetches-declined %llu\n", static_cast<unsigned long long>(_sprites.DeclinedPrefetches()));
    // The rest of what drawing holds at the end: the glyph atlas, and the
    // offscreen pictures (fade layer, fading groups' layers, stretched copies).
    std::printf("glyph-atlas-kb %zu\n", _renderer.Glyphs().Bytes() / 1024);
    std::printf("offscreen-kb %zu\n",
                (_renderer.FadeLayerBytes() + _renderer.CompositeLayerBytes() + _renderer.StretchedBytes()) / 1024);
    // The same without the first second (loading, the first pictures
    // decoded): the steady frames of a scene.
    if (_frameSeconds.size() > 120) {
        sorted.assign(_frameSeconds.begin() + 60, _frameSeconds.end());
        std::sort(sorted.begin(), sorted.end());
        std::printf("steady-frame-ms-median %.3f\n", percentile(0.5));
        std::printf("steady-frame-ms-p99 %.3f\n", percentile(0.99));
    }
    // The steady frames that drew something: a frame with nothing to draw
    // costs next to nothing and would only pull the figures down.
    sorted.clear();
    for (const auto& [frame, seconds] : _drawnFrameSeconds) {
        if (frame > 60) sorted.push_back(seconds);
    }
    if (!sorted.empty()) {
        std::sort(sorted.begin(), sorted.end());
        std::printf("steady-drawn-frame-ms-median %.3f\n", percentile(0.5));
        std::printf("steady-drawn-frame-ms-p99 %.3f\n", percentile(0.99));
        std::printf("steady-drawn-frames %zu\n", sorted.size());
    }
    std::fflush(stdout);
}

void RunReport::NoteMilestone(const std::string& name)
{
    for (const auto& [noted, seconds] : _milestones) {
        if (noted == name) {
            return;
        }
    }
    _milestones.emplace_back(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count());
}

}  // namespace engine

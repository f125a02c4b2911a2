#pragma once
// The figures of --report: start-up milestones, memory, CPU, frame times and
// the longest frames that put up or asked for a picture, printed when the
// run ends (Print).
//
// The application tells it when each frame begins and ends (first and last
// in the frame, BeginFrame and EndFrame), when each stage of a frame begins
// (with --report only), the first present and the idle waits. Frames are
// counted in every run, since --frames ends on the count; the timings of
// every frame are kept only with --report.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/resources/SpriteCache.h"

namespace engine {

class AudioManager;
class UiRenderer;
class World;

// When the process started, as far as the program can tell.
std::chrono::steady_clock::time_point ProcessStart();

class RunReport {
public:
    RunReport(bool detailed, const FrameLoop& loop, const SpriteCache& sprites, const UiRenderer& renderer,
              const AudioManager& audio, const World& world);
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    bool Detailed() const { return _detailed; }

    void BeginFrame();
    void StageBegins(FrameStage stage) { _stageStart[static_cast<int>(stage)] = std::chrono::steady_clock::now(); }
    // How long the frame spent making the finished decodes into textures.
    void NoteTakeSeconds(double seconds) { _takeSeconds = seconds; }
    void EndFrame();
    void NotePresented();
    void NoteIdleWait() { ++_idleWaits; }
    // The real-time run begins: the CPU figure after its first second is
    // taken from the first frame that ends a second after this.
    void NoteRunStarted(std::chrono::steady_clock::time_point when) { _runStarted = when; }
    // Real seconds until the CPU figure's one-second mark (infinity when
    // taken or not wanted).
    double SecondsToCpuMark() const;

    // Notes the time since the process started under a name, printed as
    // "<name>-ms" (the first note of a name counts).
    void NoteMilestone(const std::string& name);

    std::uint64_t Frames() const { return _frames; }
    std::uint64_t IdleWaits() const { return _idleWaits; }

    void Print() const;

private:
    void NotePictureFrame(double seconds, bool shows, bool requests);

    bool _detailed;
    const FrameLoop& _loop;
    const SpriteCache& _sprites;
    const UiRenderer& _renderer;
    const AudioManager& _audio;
    const World& _world;

    std::optional<std::chrono::steady_clock::time_point> _runStarted;
    std::uint64_t _idleWaits = 0;
    bool _cpuMarkTaken = false;

    std::optional<double> _firstPresentSeconds;
    std::vector<std::pair<std::string, double>> _milestones;
    std::chrono::steady_clock::time_point _frameStart;
    std::vector<double> _frameSeconds;
    // The frames that drew, by number (the first is 1), and their time.
    std::vector<std::pair<std::uint64_t, double>> _drawnFrameSeconds;
    // The longest frame that drew a background or portrait appearing,
    // changing or fading (UiRenderer::PictureChangeFrames), and the count
    // seen so far.
    double _longestPictureFrame = 0;
    std::uint64_t _pictureChangeFrames = 0;
    // The longest frame that asked the sprite cache for a picture (or the
    // one after it), and the picture requests seen so far: the older, wider
    // measure, which also takes frames that build a whole screen.
    double _longestRequestFrame = 0;
    std::uint64_t _pictureRequests = 0;
    bool _pictureLastFrame = false;
    // Frames that asked for a sound ahead (AudioManager::Preload): the longest,
    // and the most of one frame spent in the preload calls themselves.
    double _longestPreloadFrame = 0;
    double _longestPreloadTime = 0;
    std::uint64_t _preloadRequests = 0;
    double _preloadSeconds = 0;
    // The longest picture frames, with where their time went: the moment
    // each frame stage began (from the frame's start), and what the sprite
    // cache did for textures in them.
    struct PictureFrame {
        double Seconds = 0;
        std::uint64_t Frame = 0;
        double StageStart[7] = {};
        SpriteCache::TextureWork Work;
        std::string LastMade;
        std::size_t Scenes = 0;
        double TakeSeconds = 0;
        // Whether it drew a picture change, and whether it asked for a picture.
        bool Shows = false;
        bool Requests = false;
        bool Full = false;
        bool Fade = false;
        long long DrawnPixels = 0;
    };
    double _takeSeconds = 0;
    std::uint64_t _drawnAtFrameStart = 0;
    std::vector<PictureFrame> _longestPictureFrames;
    std::chrono::steady_clock::time_point _stageStart[7];
    SpriteCache::TextureWork _workAtFrameStart;
    std::uint64_t _frames = 0;
    // CPU and wall-clock seconds when the first second of frames was over.
    double _cpuAfterFirstSecond = 0;
    std::chrono::steady_clock::time_point _wallAfterFirstSecond;
};

}  // namespace engine

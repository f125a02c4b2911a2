#pragma once
// The program shell: everything a game process needs, made in order and
// torn down in reverse.
//
// Construction: the data folder (--data-dir) and its log file, the
// preference store, the resource root, SDL (events always, video for a
// window), the render target, the audio manager, fonts, sprites, templates,
// the frame loop, the input system, the UI renderer, the screen capture and
// the world. The world goes first at destruction, so every component is gone
// before the sprites, glyphs and renderer it might show.
//
// Run() ends on SIGINT or SIGTERM too, after the frame in progress, as on a
// closed window (StopSignals.h).
//
// Each frame, in the frame loop's stages (FrameLoop.h): input polls SDL; the
// audio manager advances in the update stage; the UI renderer draws in the
// render stage only when something changed; the preference store is flushed
// and failed writes of stored files are retried (StoredFile.h) at the end of
// the frame. Run() paces frames at 60 Hz with the real-time
// driver, which sleeps between frames; when nothing is due (no tween, wait,
// sound change, long press or scene operation; FrameLoop.h) it blocks on the
// window's event queue until the next due time, so a still scene costs no
// CPU at all. Another thread wakes it through the loop's WakeSignal, which
// pushes an event into that queue (headless, with no window, the wait is on
// the signal itself). While the window is minimised Run() runs no frames and the audio
// device is paused; both resume when the window is restored (the first
// frame after advances the game by at most the driver's longest step). StepFrames() steps with the deterministic driver instead (tests).
//
// Options (with --data-dir, --help and --version of every program,
// engine/storage/CommandLine.h):
//   --headless          offscreen target, dummy audio device, no video subsystem
//   --hardware          a window with the accelerated renderer
//   --software          a window with SDL's software renderer
//                       (default: the GPU when there is a real one, else
//                       software; RenderTarget.h says how it is told)
//   --fullscreen        start in fullscreen (F11 toggles it at any time)
//   --size WxH          window or offscreen size (540x960)
//   --scene NAME        the scene to load first (the program gives a default)
//   --frames N          quit after N frames (paced at 60 Hz: such a run never sleeps idle)
//   --seconds S         quit after S seconds of real time
//   --screenshot FILE   when quitting, draw the last frame again and save it as PNG
//   --press X,Y         push a left-button press at canvas point X,Y in frame 2
//   --click X,Y         push a press and release at canvas point X,Y in frame 2
//   --report            when quitting, print start-up, memory, CPU and frame-time figures
//   --no-draw           (with --headless) draw no frame unless a screenshot or a capture asks
//                       for one, decode a picture only for such a frame, and play no sound
//                       (the sounds' model keeps their timing): for runs nobody watches
// An unknown option throws std::invalid_argument with the usage.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/audio/AudioManager.h"
#include "engine/core/JobPool.h"
#include "engine/core/FrameLoop.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/scene/World.h"
#include "engine/storage/DataFolders.h"
#include "engine/storage/LogFile.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/UiRenderer.h"

namespace engine {

class CommandLine;

struct ApplicationOptions {
    std::filesystem::path DataFolder;
    std::filesystem::path ResourceFolder;
    RenderBackend Backend = RenderBackend::Automatic;
    WindowMode Mode = WindowMode::Windowed;
    PixelSize Size{540, 960};
    // The window's title; Parse makes it the program's name.
    std::string Title;
    std::string Scene;
    std::optional<std::uint64_t> Frames;
    std::optional<double> Seconds;
    std::filesystem::path ScreenshotFile;
    std::vector<Vector2> Presses;
    std::vector<Vector2> Clicks;
    bool Report = false;
    bool Draw = true;

    // Adds the options above to a program's command line; each is written
    // into `options` as it parses. Finish then takes the data folder.
    static void AddOptions(CommandLine& line, ApplicationOptions& options);
    void Finish(const CommandLine& line);
    // A program that takes these options alone; `resourceFolder` is the
    // build's default. Throws as CommandLine::Parse does.
    static ApplicationOptions Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder);
};

class Application {
public:
    explicit Application(ApplicationOptions options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const ApplicationOptions& Options() const { return _options; }
    FrameLoop& Loop() { return _loop; }
    World& GetWorld() { return *_world; }
    const DataFolders& Folders() const { return _folders; }
    PreferenceStore& Preferences() { return _preferences; }
    const ResourceRoot& Resources() const { return _resources; }
    AudioManager& Audio() { return *_audio; }
    RenderTarget& Target() { return *_target; }
    FontLibrary& Fonts() { return _fonts; }
    SpriteCache& Sprites() { return *_sprites; }
    TemplateLibrary& Templates() { return *_templates; }
    InputSystem& Input() { return *_input; }
    UiRenderer& Renderer() { return *_renderer; }
    FrameCapture& Capture() { return *_capture; }

    // Loads the options' scene (or `defaultScene`) and runs in real time
    // until the window closes, Quit() is called or the frame count is
    // reached. Returns the process exit code.
    int Run(const std::string& defaultScene);
    // Loads a scene and steps frames with the deterministic driver.
    void LoadFirstScene(const std::string& scene);
    void StepFrames(int frames);
    void Quit() { _quitRequested = true; }

    // Notes the time since the process started under a name, printed with
    // --report as "<name>-ms" (the first note of a name counts).
    void NoteMilestone(const std::string& name);

    // Runs `action` at teardown right after the world is destroyed, before
    // the renderer, the audio and the frame loop go (actions in the order
    // they were added). For what the program owns that components use and
    // that needs the frame loop itself, such as the advertising network.
    void AddTeardown(std::function<void()> action) { _teardown.push_back(std::move(action)); }

    // Prints the figures of --report (Run does at its end; a tool that
    // steps frames itself may too).
    void PrintReport() const;

    // Draws the current frame again and saves it (the --screenshot option).
    void SaveScreenshot(const std::filesystem::path& file);

private:
    struct SdlSession {
        explicit SdlSession(bool video);
        ~SdlSession();
        bool Video;
    };

    void BeginFrameTiming();
    void EndFrameTiming();
    void NotePictureFrame(double seconds, bool shows, bool requests);
    void ReleaseUnusedResources();
    // Every picture an image of a loaded scene holds, shown or hidden (in
    // _held, whose buckets stay from frame to frame: it is asked for at the
    // end of every frame while pictures decoded ahead wait for their lines).
    const std::unordered_set<const Sprite*>& HeldSprites();
    void PushScriptedPointers();

    ApplicationOptions _options;
    std::chrono::steady_clock::time_point _started;
    DataFolders _folders;
    LogFile _logFile;
    PreferenceStore _preferences;
    ResourceRoot _resources;
    SdlSession _sdl;
    std::unique_ptr<RenderTarget> _target;
    // The workers of every decoder (outlives them all).
    JobPool _jobs;
    std::unique_ptr<AudioManager> _audio;
    FontLibrary _fonts;
    std::unique_ptr<SpriteCache> _sprites;
    std::unique_ptr<TemplateLibrary> _templates;
    FrameLoop _loop;
    std::unique_ptr<InputSystem> _input;
    std::unique_ptr<FrameCapture> _capture;
    std::unique_ptr<UiRenderer> _renderer;
    std::unique_ptr<World> _world;
    std::vector<int> _stageCallbacks;
    // The scenes loaded at the end of the last frame: one missing now was
    // unloaded, and the pictures and sounds nothing uses any more are freed.
    std::vector<Scene*> _scenesLastFrame;
    std::vector<Scene*> _scenesNow;
    double _lastClipRelease = 0;
    std::unordered_set<const Sprite*> _held;
    std::vector<Scene*> _heldScenes;
    std::vector<std::function<void()>> _teardown;
    bool _quitRequested = false;

#ifdef __EMSCRIPTEN__
    void RunInBrowser();
#endif
    void WaitWhileMinimized();
    void WaitIdle(double seconds);
    // The moments Run() must wake for even when nothing is due: the end of
    // --seconds and the report's one-second mark.
    double SecondsToNextMark() const;
    bool _deviceWait = false;
    std::vector<int> _dueProbes;
    std::optional<std::chrono::steady_clock::time_point> _runStarted;
    std::uint64_t _idleWaits = 0;
    bool _cpuMarkTaken = false;

    std::optional<double> _firstPresentSeconds;
    std::vector<std::pair<std::string, double>> _milestones;
    std::chrono::steady_clock::time_point _frameStart;
    std::vector<double> _frameSeconds;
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

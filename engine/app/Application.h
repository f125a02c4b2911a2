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
// The pieces, each in a unit of its own: the options (ApplicationOptions.h),
// SDL's start and end (SdlSession.h), the allocator's settings
// (AllocatorTuning.h), freeing what unloaded scenes held (ResourceUpkeep.h),
// the desktop's and the browser's frame loops (DesktopLoop.h, BrowserLoop.h)
// and the figures of --report (RunReport.h).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/ApplicationOptions.h"
#include "engine/app/ResourceUpkeep.h"
#include "engine/app/RunReport.h"
#include "engine/app/SdlSession.h"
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
    // The workers every decoder and picture job shares.
    JobPool& Jobs() { return _jobs; }
    TemplateLibrary& Templates() { return *_templates; }
    InputSystem& Input() { return *_input; }
    UiRenderer& Renderer() { return *_renderer; }
    FrameCapture& Capture() { return *_capture; }
    const SdlSession& Sdl() const { return _sdl; }
    RunReport& Report() { return *_report; }

    // Loads the options' scene (or `defaultScene`) and runs in real time
    // until the window closes, Quit() is called or the frame count is
    // reached. Returns the process exit code.
    int Run(const std::string& defaultScene);
    // Loads a scene and steps frames with the deterministic driver.
    void LoadFirstScene(const std::string& scene);
    void StepFrames(int frames);
    void Quit() { _quitRequested = true; }
    bool QuitRequested() const { return _quitRequested; }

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
    ApplicationOptions _options;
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
    std::unique_ptr<ResourceUpkeep> _upkeep;
    std::unique_ptr<RunReport> _report;
    std::vector<int> _stageCallbacks;
    std::vector<int> _dueProbes;
    std::vector<std::function<void()>> _teardown;
    bool _quitRequested = false;
};

}  // namespace engine

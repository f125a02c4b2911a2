#include "engine/app/Application.h"

#include "engine/storage/StoredFile.h"


#include <SDL.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

#include "engine/app/StopSignals.h"
#include "engine/core/FrameDriver.h"
#include "engine/storage/CommandLine.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// Textures no image holds (besides those decoded ahead) are kept up to one
// full-screen picture at the size the canvas is drawn: going back to the
// picture before costs no decode.
// Pictures decoded ahead for the coming lines are kept up to this many
// full-screen pictures' worth.
constexpr std::size_t AheadPictures = 6;
// Within a screen, the sounds not played or loaded for this long are freed.
constexpr double ClipReleaseSeconds = 30;

std::size_t UnshownPictureBudget(const CanvasViewport& viewport)
{
    auto side = [&](float canvas) { return static_cast<std::size_t>(std::max(1.0f, std::ceil(canvas * std::min(1.0f, viewport.Scale)))); };
    return side(ReferenceCanvasWidth) * side(ReferenceCanvasHeight) * 4;
}

// Taken as early as static initialisation allows: the start of the process
// as far as the program can tell.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
// The same moment on the wall clock, so that a tool that started the process
// can add the time before it (loading the program and its libraries).
const double processStartUnixMs =
    std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();

// The allocator's own defaults keep freed memory: after the first large
// block (a decoded picture, a texture) is freed, the C library raises its
// threshold for giving blocks back to the system to that size, so every
// later picture of that size comes from the heap and its pages stay with
// the process when it is freed; and every thread that allocates (the decode
// worker, the mixer) gets an arena of its own that keeps its peak. A fixed
// threshold gives every large block back when it is freed, and two arenas
// are enough for our few threads.
bool TuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
    return true;
}
[[maybe_unused]] const bool allocatorTuned = TuneAllocator();

std::uint64_t ParseCount(std::string_view text, std::string_view option)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string(option) + " wants a whole number, not \"" + std::string(text) + "\"");
    }
    return value;
}

std::pair<float, float> ParsePair(std::string_view text, char separator, std::string_view option)
{
    std::size_t split = text.find(separator);
    if (split == std::string_view::npos) {
        throw std::invalid_argument(std::string(option) + " wants two numbers separated by '" + separator + "'");
    }
    auto number = [&](std::string_view part) {
        float value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size()) {
            throw std::invalid_argument(std::string(option) + ": \"" + std::string(part) + "\" is not a number");
        }
        return value;
    };
    return {number(text.substr(0, split)), number(text.substr(split + 1))};
}

// Peak resident memory in kilobytes, from the kernel's own account.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

// [SECTION] Options

void ApplicationOptions::AddOptions(CommandLine& line, ApplicationOptions& options)
{
    CLI::App& app = line.App();
    auto backend = [&options](RenderBackend chosen) { return [&options, chosen](std::int64_t) { options.Backend = chosen; }; };
    CLI::Option* headless = app.add_flag_function("--headless", backend(RenderBackend::Offscreen),
                                                  "Run without a display or sound card (an offscreen target, a dummy "
                                                  "audio device)");
    app.add_flag_function("--hardware", backend(RenderBackend::HardwareWindow), "A window with the GPU renderer");
    app.add_flag_function("--software", backend(RenderBackend::SoftwareWindow),
                                                  "A window with SDL's software renderer (default: the GPU when there "
                                                  "is a real one, else software)");
    app.add_flag_function(
        "--fullscreen", [&options](std::int64_t) { options.Mode = WindowMode::Fullscreen; },
        "Start in full screen (F11 switches at any time)");
    app.add_option_function<std::string>(
           "--size",
           [&options](const std::string& text) {
               auto [width, height] = ParsePair(text, 'x', "--size");
               options.Size = {static_cast<int>(width), static_cast<int>(height)};
               if (options.Size.Width <= 0 || options.Size.Height <= 0) {
                   throw std::invalid_argument("--size wants a positive width and height");
               }
           },
           "Window or offscreen size (540x960)")
        ->type_name("WxH");
    app.add_option("--scene", options.Scene, "The scene to load first instead of the program's own")->type_name("NAME");
    app.add_option_function<std::string>(
           "--frames", [&options](const std::string& text) { options.Frames = ParseCount(text, "--frames"); },
           "Quit after N frames (paced at 60 Hz)")
        ->type_name("N");
    app.add_option_function<std::string>(
           "--seconds",
           [&options](const std::string& text) {
               double seconds = 0;
               auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
               if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0)) {
                   throw std::invalid_argument("--seconds wants a positive number, not \"" + text + "\"");
               }
               options.Seconds = seconds;
           },
           "Quit after S seconds of real time")
        ->type_name("S");
    app.add_option("--screenshot", options.ScreenshotFile,
                   "When quitting, draw the last frame again and save it as a PNG file")
        ->type_name("FILE");
    auto points = [](std::vector<Vector2>& into, const char* option) {
        return [&into, option](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
                auto [x, y] = ParsePair(text, ',', option);
                into.push_back({x, y});
            }
        };
    };
    app.add_option_function<std::vector<std::string>>("--press", points(options.Presses, "--press"),
                                                      "Push a left-button press at canvas point X,Y in frame 2")
        ->type_name("X,Y");
    app.add_option_function<std::vector<std::string>>("--click", points(options.Clicks, "--click"),
                                                      "Push a press and release at canvas point X,Y in frame 2")
        ->type_name("X,Y");
    app.add_flag("--report", options.Report, "When quitting, print start-up, memory, CPU and frame-time figures");
    app.add_flag_function(
           "--no-draw", [&options](std::int64_t) { options.Draw = false; },
           "Draw no frame unless a screenshot or a capture asks for one")
        ->needs(headless);
}

void ApplicationOptions::Finish(const CommandLine& line)
{
    DataFolder = line.DataFolder();
}

ApplicationOptions ApplicationOptions::Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder)
{
    ApplicationOptions options;
    if (argc > 0 && argv[0] != nullptr) {
        // The program's own name titles its window and its usage.
        options.Title = std::filesystem::path(argv[0]).filename().string();
    }
    options.ResourceFolder = std::move(resourceFolder);
    CommandLine line(options.Title, "", OBORO_VERSION);
    AddOptions(line, options);
    line.Parse(argc, argv);
    options.Finish(line);
    return options;
}

// [SECTION] Construction and teardown

Application::SdlSession::SdlSession(bool video)
    : Video(video)
{
    if (!video) {
        // No display and no sound card needed: the dummy drivers.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // SIGINT and SIGTERM are the run's own (StopSignals.h), in every mode.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL could not start: ") + SDL_GetError());
    }
    if (video) {
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string reason = SDL_GetError();
            SDL_Quit();
            throw std::runtime_error("No display could be opened (" + reason + "); --headless runs without one");
        }
    }
}

Application::SdlSession::~SdlSession() { SDL_Quit(); }

Application::Application(ApplicationOptions options)
    : _options(std::move(options))
    , _started(processStart)
    , _folders(DataFolders::ForResources(_options.DataFolder, _options.ResourceFolder))
    , _logFile(_folders.PersistentData())
    , _preferences(_folders.PersistentData())
    , _resources(_options.ResourceFolder)
    , _sdl(_options.Backend != RenderBackend::Offscreen)
    , _target(CreateRenderTarget({_options.Backend, _options.Size, _options.Title, _options.Mode}))
    // Three workers: two for work ahead (pictures and sounds, each had a
    // thread of its own), one kept for what a frame waits for.
    , _jobs(3, [] { SDL_TLSCleanup(); })
    , _fonts(FindGameFonts())
{
    // A run that draws nothing plays nothing either: the sounds' model alone
    // (their timing stays), no device and no mixing thread.
    _audio = std::make_unique<AudioManager>(
        [this](std::string_view key) { return _resources.Resolve(key, ResourceKind::Audio); },
        _options.Draw ? AudioOutput::Device : AudioOutput::Silent, &_jobs);
    _sprites = std::make_unique<SpriteCache>(_resources, _target->Renderer(), &_jobs);
    _templates = std::make_unique<TemplateLibrary>(_resources, _sprites.get());
    _input = std::make_unique<InputSystem>(_loop, _target.get());
    _input->SetFullscreenToggle([this] { _target->ToggleFullscreen(); });
    _capture = std::make_unique<FrameCapture>(_folders.PersistentData(), *_target);
    _renderer = std::make_unique<UiRenderer>(_loop, *_target, _fonts, _capture.get());
    _renderer->SetPresentedCallback([this] {
        if (!_firstPresentSeconds) {
            _firstPresentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count();
        }
    });
    _world = std::make_unique<World>(_loop);

    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Input, [this] { BeginFrameTiming(); }, -1000));
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Input, [this] { PushScriptedPointers(); }, -500));
    if (_options.Report) {
        // When each stage of a frame begins, for the breakdown of the long ones.
        for (FrameStage stage : {FrameStage::EarlyUpdate, FrameStage::Update, FrameStage::Tweens, FrameStage::LateUpdate,
                                 FrameStage::Render, FrameStage::EndOfFrame}) {
            _stageCallbacks.push_back(_loop.AddStageCallback(
                stage, [this, stage] { _stageStart[static_cast<int>(stage)] = std::chrono::steady_clock::now(); },
                std::numeric_limits<int>::min()));
        }
    }
    // Pictures the decode worker finished become textures before anything
    // of the frame asks for them.
    // Textures are kept at the scale the canvas is drawn at.
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EarlyUpdate,
        [this] {
            CanvasViewport viewport = _target->Viewport();
            _sprites->SetViewScale(viewport.Scale);
            _sprites->SetBudget(UnshownPictureBudget(viewport));
            _sprites->SetAheadBudget(AheadPictures * UnshownPictureBudget(viewport));
            auto started = std::chrono::steady_clock::now();
            _sprites->TakeDecoded();
            _takeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        },
        -1000));
    _sprites->SetViewScale(_target->Viewport().Scale);
    _sprites->SetBudget(UnshownPictureBudget(_target->Viewport()));
    _sprites->SetAheadBudget(AheadPictures * UnshownPictureBudget(_target->Viewport()));
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Update, [this] { _audio->Update(_loop.Time().UnscaledDeltaTime); }, -100));
    _stageCallbacks.push_back(_loop.AddStageCallback(FrameStage::EndOfFrame, [this] {
        _preferences.FlushIfDirty();
        StoredFileWrites::RetryPending();
    }));
    // After the world's teardown, so the objects of an unloaded scene are gone.
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EndOfFrame, [this] { ReleaseUnusedResources(); }, 500));
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EndOfFrame, [this] { EndFrameTiming(); }, 1000));
    _dueProbes.push_back(_loop.AddDueProbe([this] { return _audio->SecondsUntilDue(); }));
    if (!_options.Draw) {
        _sprites->SetDecodeWhenDrawn(true);
        // Last before the render stage: a redraw nobody will look at is
        // dropped, one a capture waits for is kept.
        _stageCallbacks.push_back(_loop.AddStageCallback(
            FrameStage::LateUpdate,
            [this] {
                if (!_capture->IsDue(_loop.Time().FrameCount)) {
                    _loop.ClearRedrawRequest();
                }
            },
            std::numeric_limits<int>::max()));
    }
    // The window systems whose event queue SDL can block on; elsewhere
    // (no window, the offscreen driver) SDL would poll, so the idle wait
    // blocks on the wake signal instead.
    if (_sdl.Video) {
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string_view name = driver != nullptr ? driver : "";
        _deviceWait = name == "x11" || name == "wayland";
    }
    static const Uint32 wakeEvent = SDL_RegisterEvents(1);
    _loop.Wake()->SetForwarder([] {
        if (wakeEvent != static_cast<Uint32>(-1)) {
            SDL_Event event{};
            event.type = wakeEvent;
            SDL_PushEvent(&event);
        }
    });
    if (_options.Report) {
        _frameSeconds.reserve(1 << 16);
    }
    Log::Info("Data folder: " + _folders.PersistentData().string());
}

namespace {

void CollectShownSprites(const GameObject& object, std::unordered_set<const Sprite*>& shown)
{
    for (const auto& component : object.Components()) {
        if (auto* image = dynamic_cast<const Image*>(component.get()); image != nullptr && image->GetSprite() != nullptr) {
            shown.insert(image->GetSprite());
        }
    }
    for (const auto& child : object.Children()) {
        CollectShownSprites(*child, shown);
    }
}

}  // namespace

const std::unordered_set<const Sprite*>& Application::HeldSprites()
{
    // Hidden ones too: a hidden panel may be shown again at any moment.
    _held.clear();
    _world->LoadedScenes(_heldScenes);
    _heldScenes.push_back(&_world->PersistentScene());
    for (Scene* scene : _heldScenes) {
        for (const auto& root : scene->RootObjects()) {
            CollectShownSprites(*root, _held);
        }
    }
    return _held;
}

void Application::ReleaseUnusedResources()
{
    _world->LoadedScenes(_scenesNow);
    bool unloaded = std::any_of(_scenesLastFrame.begin(), _scenesLastFrame.end(), [&](Scene* scene) {
        return std::find(_scenesNow.begin(), _scenesNow.end(), scene) == _scenesNow.end();
    });
    std::swap(_scenesLastFrame, _scenesNow);
    if (!unloaded) {
        // Within a screen (the novel screen stays for the whole story) the
        // pictures nothing holds are kept only within the budget.
        // Sounds none of the coming lines asked for lately go too.
        if (_loop.Time().UnscaledTime - _lastClipRelease >= ClipReleaseSeconds) {
            _lastClipRelease = _loop.Time().UnscaledTime;
            _audio->ReleaseUnusedClips(ClipReleaseSeconds);
        }
        // (Pictures decoded ahead that an image holds now have arrived:
        // the same call stops counting them as ahead.)
        if (_sprites->ResidentBytes() > _sprites->Budget() || _sprites->AheadBytes() > 0) {
            _sprites->TrimToBudget(HeldSprites());
        }
        return;
    }
    // A screen has gone: its pictures go too (what was decoded ahead for
    // the screens to come stays, within the budget).
    const std::unordered_set<const Sprite*>& shown = HeldSprites();
    std::size_t sprites = _sprites->ReleaseUnused(shown);
    sprites += _sprites->TrimToBudget(shown);
    std::size_t sounds = _audio->ReleaseUnusedClips();
    if (sprites + sounds > 0) {
        Log::Info("Released " + std::to_string(sprites) + " pictures and " + std::to_string(sounds) +
                  " sounds no loaded scene uses");
    }
    _renderer->ReleaseOffscreenPictures();
#if defined(__GLIBC__)
    // What the screen's objects and pictures left free in the heap goes back
    // to the system.
    malloc_trim(0);
#endif
}

Application::~Application()
{
    _world.reset();
    for (auto& action : _teardown) {
        action();
    }
    _teardown.clear();
    for (int id : _stageCallbacks) {
        _loop.RemoveStageCallback(id);
    }
    for (int id : _dueProbes) {
        _loop.RemoveDueProbe(id);
    }
    _loop.Wake()->SetForwarder(nullptr);
    _renderer.reset();
    _capture.reset();
    _input.reset();
    _templates.reset();
    _sprites.reset();
    _audio.reset();
    _target.reset();
    try {
        _preferences.FlushIfDirty();
        StoredFileWrites::RetryPending();
    } catch (...) {
    }
}

// [SECTION] Running

void Application::LoadFirstScene(const std::string& scene)
{
    if (!_world->IsSceneRegistered(scene)) {
        throw std::invalid_argument("No scene is registered as \"" + scene + "\"");
    }
    _world->LoadSceneAsync(scene, LoadMode::Single);
}

void Application::StepFrames(int frames)
{
    DeterministicDriver driver(_loop);
    driver.Step(frames);
}

int Application::Run(const std::string& defaultScene)
{
    LoadFirstScene(_options.Scene.empty() ? defaultScene : _options.Scene);
#ifdef __EMSCRIPTEN__
    RunInBrowser();
    return 0;
#endif
    // SIGINT or SIGTERM ends the run after the frame in progress, also
    // while it sleeps on a still screen; the teardown flushes the stores.
    StopSignals stopSignals([this] { _loop.Wake()->Notify(); });
    RealTimeDriver driver(_loop);
    // A run that counts frames paces every one of them: asleep on a still
    // screen, it would count none and never end.
    if (!_options.Frames) {
        driver.SetIdleWait([this](double seconds) { WaitIdle(seconds); });
    }
    _runStarted = std::chrono::steady_clock::now();
    driver.Run([this, &stopSignals] {
        WaitWhileMinimized();
        if (_quitRequested || _input->QuitRequested() || stopSignals.Received() != 0) {
            return false;
        }
        if (_options.Seconds && std::chrono::steady_clock::now() - *_runStarted >=
                                    std::chrono::duration<double>(*_options.Seconds)) {
            return false;
        }
        return !_options.Frames || _frames < *_options.Frames;
    });
    if (int signal = stopSignals.Received(); signal != 0) {
        Log::Info(std::string("Stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    }
    if (!_options.ScreenshotFile.empty()) {
        SaveScreenshot(_options.ScreenshotFile);
    }
    if (_options.Report) {
        PrintReport();
    }
    return 0;
}

#ifdef __EMSCRIPTEN__
namespace {
EM_JS(void, oboro_game_stopped, (const char* what), {
    if (Module['onGameStopped']) Module['onGameStopped'](UTF8ToString(what));
});
}  // namespace

// The page wakes the frames itself for what reaches the game without an
// event of SDL's (the sound starting after the first tap): page-runtime.js.
extern "C" EMSCRIPTEN_KEEPALIVE void oboro_wake_frames();

namespace {
bool browserFramesPaused = false;
long browserWakeTimer = 0;
}  // namespace

extern "C" void oboro_wake_frames()
{
    if (!browserFramesPaused) {
        return;
    }
    browserFramesPaused = false;
    if (browserWakeTimer != 0) {
        emscripten_clear_timeout(browserWakeTimer);
        browserWakeTimer = 0;
    }
    emscripten_resume_main_loop();
}

void Application::RunInBrowser()
{
    // The browser calls every frame from its animation callback (no loop of
    // our own may block the page), with the same step as the real-time
    // driver: the time since the last frame, capped. A hidden tab gets no
    // callbacks, which pauses the game. Run() returns at once; the
    // application lives on with the page.
    //
    // As the desktop driver sleeps, the page asks for no frames while
    // nothing is due (FrameLoop::SecondsUntilDue): the main loop pauses, and
    // a timer for the next due moment, or any event SDL queues (input, a
    // resize, the loop's wake signal, which the advertising work and the
    // sounds' ends reach through an event), starts it again. The frame
    // after a pause steps by the time really slept, so a long delay ends on
    // time.
    static Application* running = nullptr;
    static std::chrono::steady_clock::time_point last;
    static double longestStep = 0.1;
    constexpr double maximumStep = 0.1;
    running = this;
    last = std::chrono::steady_clock::now();
    SDL_AddEventWatch(
        [](void*, SDL_Event*) -> int {
            oboro_wake_frames();
            return 1;
        },
        nullptr);
    // A hidden tab is the browser's minimised window: the sound pauses too.
    emscripten_set_visibilitychange_callback(
        nullptr, false, [](int, const EmscriptenVisibilityChangeEvent* event, void*) -> EM_BOOL {
            bool hidden = event->hidden != 0;
            running->_audio->SetDevicePaused(hidden);
            Log::Info(hidden ? "Window minimised: paused" : "Window restored: running");
            oboro_wake_frames();
            return false;
        });
    emscripten_set_main_loop(
        [] {
            auto now = std::chrono::steady_clock::now();
            double step = std::chrono::duration<double>(now - last).count();
            last = now;
            try {
                running->_loop.RunFrame(std::clamp(step, 0.0, longestStep));
            } catch (const std::exception& error) {
                // What ends main() with a message on the desktop stops the
                // frames here, and the page says so.
                Log::Error(std::string("The game stopped: ") + error.what());
                oboro_game_stopped(error.what());
                emscripten_cancel_main_loop();
                return;
            }
            longestStep = maximumStep;
            if (running->_quitRequested || running->_input->QuitRequested()) {
                emscripten_cancel_main_loop();
                return;
            }
            // Two frames' time or more with nothing due: sleep.
            double due = running->_loop.SecondsUntilDue();
            if (due > 2.0 / 60.0 && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
                ++running->_idleWaits;
                browserFramesPaused = true;
                emscripten_pause_main_loop();
                // Long waits wake once a minute, as on the desktop.
                double seconds = std::min(due, 60.0);
                browserWakeTimer = emscripten_set_timeout([](void*) {
                    browserWakeTimer = 0;
                    oboro_wake_frames();
                }, seconds * 1000.0, nullptr);
                longestStep = seconds + maximumStep;
            }
        },
        0, 0);
}
#endif

void Application::WaitWhileMinimized()
{
    if (!_input->IsWindowMinimized()) {
        return;
    }
    Log::Info("Window minimised: paused");
    _audio->SetDevicePaused(true);
    while (_input->IsWindowMinimized() && !_input->QuitRequested() && !_quitRequested) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 250) != 0) {
            _input->HandleEvent(event);
        }
    }
    _audio->SetDevicePaused(false);
    Log::Info("Window restored: running");
}

double Application::SecondsToNextMark() const
{
    double mark = std::numeric_limits<double>::infinity();
    if (!_runStarted) {
        return mark;
    }
    double running = std::chrono::duration<double>(std::chrono::steady_clock::now() - *_runStarted).count();
    if (_options.Report && !_cpuMarkTaken) {
        mark = 1.0 - running;
    }
    if (_options.Seconds) {
        mark = std::min(mark, *_options.Seconds - running);
    }
    return mark;
}

void Application::WaitIdle(double seconds)
{
    ++_idleWaits;
    seconds = std::min(seconds, std::max(0.0, SecondsToNextMark()));
    // Long waits wake once a minute; nothing is lost by it.
    seconds = std::min(seconds, 60.0);
    if (_deviceWait) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000)));
        _loop.Wake()->WaitFor(0);
        return;
    }
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        return;
    }
    _loop.Wake()->WaitFor(seconds);
}

void Application::NoteMilestone(const std::string& name)
{
    for (const auto& [noted, seconds] : _milestones) {
        if (noted == name) {
            return;
        }
    }
    _milestones.emplace_back(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - _started).count());
}

void Application::SaveScreenshot(const std::filesystem::path& file)
{
    _renderer->DrawFrame();
    SavePng(_target->ReadPixels(), file);
    _target->Present();
    Log::Info("Screenshot saved to " + file.string());
}

void Application::PushScriptedPointers()
{
    if (_loop.Time().FrameCount != 2) {
        return;
    }
    // Window coordinates of a canvas point, as a real mouse would report them.
    auto push = [this](Uint32 type, Vector2 canvas) {
        Vector2 output = _target->Viewport().CanvasToOutput(canvas);
        Vector2 unit = _target->WindowToOutput({1, 1});
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<Sint32>(output.X / unit.X);
        event.button.y = static_cast<Sint32>(output.Y / unit.Y);
        event.button.windowID = _target->Window() != nullptr ? SDL_GetWindowID(_target->Window()) : 0;
        SDL_PushEvent(&event);
    };
    for (Vector2 point : _options.Clicks) {
        push(SDL_MOUSEBUTTONDOWN, point);
        push(SDL_MOUSEBUTTONUP, point);
    }
    for (Vector2 point : _options.Presses) {
        push(SDL_MOUSEBUTTONDOWN, point);
    }
}

void Application::BeginFrameTiming()
{
    _frameStart = std::chrono::steady_clock::now();
    _workAtFrameStart = _sprites->Work();
    _drawnAtFrameStart = _renderer->DrawnFrames();
    _takeSeconds = 0;
}

void Application::EndFrameTiming()
{
    ++_frames;
    if (_runStarted && !_cpuMarkTaken &&
        std::chrono::steady_clock::now() - *_runStarted >= std::chrono::seconds(1)) {
        _cpuMarkTaken = true;
        _cpuAfterFirstSecond = CpuSeconds();
        _wallAfterFirstSecond = std::chrono::steady_clock::now();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _frameStart).count();
    if (_options.Report && _frameSeconds.size() < _frameSeconds.capacity()) {
        _frameSeconds.push_back(seconds);
    }
    bool shows = _renderer->PictureChangeFrames() != _pictureChangeFrames;
    _pictureChangeFrames = _renderer->PictureChangeFrames();
    if (shows) {
        _longestPictureFrame = std::max(_longestPictureFrame, seconds);
    }
    bool picture = _sprites->PictureRequests() != _pictureRequests;
    _pictureRequests = _sprites->PictureRequests();
    bool requests = picture || _pictureLastFrame;
    if (requests) {
        _longestRequestFrame = std::max(_longestRequestFrame, seconds);
    }
    _pictureLastFrame = picture;
    if (_audio->PreloadRequests() != _preloadRequests) {
        _preloadRequests = _audio->PreloadRequests();
        _longestPreloadFrame = std::max(_longestPreloadFrame, seconds);
        _longestPreloadTime = std::max(_longestPreloadTime, _audio->PreloadSeconds() - _preloadSeconds);
        _preloadSeconds = _audio->PreloadSeconds();
    }
    if (_options.Report && (shows || requests)) {
        NotePictureFrame(seconds, shows, requests);
    }
}

void Application::NotePictureFrame(double seconds, bool shows, bool requests)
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
    const SpriteCache::TextureWork& now = _sprites->Work();
    frame.Work = {now.Made - _workAtFrameStart.Made, now.Bytes - _workAtFrameStart.Bytes,
                  now.MakeSeconds - _workAtFrameStart.MakeSeconds, now.WaitSeconds - _workAtFrameStart.WaitSeconds};
    if (frame.Work.Made > 0) {
        frame.LastMade = _sprites->LastMade();
    }
    frame.Scenes = _world->LoadedScenes().size();
    frame.TakeSeconds = _takeSeconds;
    if (_renderer->DrawnFrames() != _drawnAtFrameStart) {
        frame.Full = _renderer->LastFrameWasFull();
        frame.Fade = _renderer->LastFrameWasFade();
        for (const SDL_Rect& region : _renderer->DrawnRegions()) {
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

void Application::PrintReport() const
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
    std::printf("drawn-frames %llu\n", static_cast<unsigned long long>(_renderer->DrawnFrames()));
    std::printf("frame-ms-median %.3f\n", percentile(0.5));
    std::printf("frame-ms-p99 %.3f\n", percentile(0.99));
    std::printf("frame-thread-decodes %llu\n", static_cast<unsigned long long>(_sprites->FrameThreadDecodes()));
    std::printf("worker-decodes %llu\n", static_cast<unsigned long long>(_sprites->WorkerDecodes()));
    // The longest frame that drew a background or portrait appearing,
    // changing or fading; and the longest that asked for a picture (or
    // followed one that did), which also takes the frames building a screen.
    std::printf("picture-frame-ms-max %.3f\n", _longestPictureFrame * 1000);
    std::printf("picture-request-frame-ms-max %.3f\n", _longestRequestFrame * 1000);
    // Sounds decoded whole on the frame thread (a play that found nothing
    // ready), and what the frames that preloaded the coming lines' sounds cost.
    std::printf("sound-frame-thread-decodes %llu\n", static_cast<unsigned long long>(_audio->FrameThreadDecodes()));
    std::printf("sound-worker-decodes %llu\n", static_cast<unsigned long long>(_audio->WorkerDecodes()));
    std::printf("sound-preloads %llu\n", static_cast<unsigned long long>(_audio->PreloadRequests()));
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
    std::printf("texture-retakes %llu\n", static_cast<unsigned long long>(_sprites->Retakes()));
    std::printf("texture-kb %zu\n", _sprites->ResidentBytes() / 1024);
    std::printf("prefetches-declined %llu\n", static_cast<unsigned long long>(_sprites->DeclinedPrefetches()));
    // The rest of what drawing holds at the end: the glyph atlas, and the
    // offscreen pictures (fade layer, fading groups' layers, stretched copies).
    std::printf("glyph-atlas-kb %zu\n", _renderer->Glyphs().Bytes() / 1024);
    std::printf("offscreen-kb %zu\n",
                (_renderer->FadeLayerBytes() + _renderer->CompositeLayerBytes() + _renderer->StretchedBytes()) / 1024);
    // The same without the first second (loading, the first pictures
    // decoded): the steady frames of a scene.
    if (_frameSeconds.size() > 120) {
        sorted.assign(_frameSeconds.begin() + 60, _frameSeconds.end());
        std::sort(sorted.begin(), sorted.end());
        std::printf("steady-frame-ms-median %.3f\n", percentile(0.5));
        std::printf("steady-frame-ms-p99 %.3f\n", percentile(0.99));
    }
    std::fflush(stdout);
}

}  // namespace engine

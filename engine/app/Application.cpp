#include "engine/app/Application.h"

#include <SDL.h>

#include <limits>
#include <stdexcept>

#include "engine/app/BrowserLoop.h"
#include "engine/app/DesktopLoop.h"
#include "engine/app/ScriptedPointers.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/storage/StoredFile.h"

namespace engine {

// [SECTION] Construction and teardown

Application::Application(ApplicationOptions options)
    : _options(std::move(options))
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
    _capture = std::make_unique<FrameCapture>(_folders.PersistentData(), *_target, _loop);
    _renderer = std::make_unique<UiRenderer>(_loop, *_target, _fonts, _capture.get());
    _world = std::make_unique<World>(_loop);
    _world->AttachSystem(_renderer.get());
    _world->AttachSystem(_input.get());
    _input->SetRenderer(_renderer.get());
    _upkeep = std::make_unique<ResourceUpkeep>(_loop, *_world, *_sprites, *_audio, *_renderer);
    _report = std::make_unique<RunReport>(_options.Report, _loop, *_sprites, *_renderer, *_audio, *_world);
    _renderer->SetPresentedCallback([this] { _report->NotePresented(); });

    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Input, [this] { _report->BeginFrame(); }, -1000));
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Input,
        [this] {
            if (_loop.Time().FrameCount == 2) {
                PushScriptedPointers(*_target, _options.Clicks, _options.Presses);
            }
        },
        -500));
    if (_options.Report) {
        // When each stage of a frame begins, for the breakdown of the long ones.
        for (FrameStage stage : {FrameStage::EarlyUpdate, FrameStage::Update, FrameStage::Tweens, FrameStage::LateUpdate,
                                 FrameStage::Render, FrameStage::EndOfFrame}) {
            _stageCallbacks.push_back(_loop.AddStageCallback(
                stage, [this, stage] { _report->StageBegins(stage); },
                std::numeric_limits<int>::min()));
        }
    }
    // Pictures the decode worker finished become textures before anything
    // of the frame asks for them.
    // Textures are kept at the scale the canvas is drawn at.
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EarlyUpdate,
        [this] {
            _upkeep->SetDrawnScale(_target->Viewport());
            auto started = std::chrono::steady_clock::now();
            _sprites->TakeDecoded();
            _report->NoteTakeSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        },
        -1000));
    _upkeep->SetDrawnScale(_target->Viewport());
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::Update, [this] { _audio->Update(_loop.Time().UnscaledDeltaTime); }, -100));
    _stageCallbacks.push_back(_loop.AddStageCallback(FrameStage::EndOfFrame, [this] {
        _preferences.FlushIfDirty();
        StoredFileWrites::RetryPending();
    }));
    // After the world's teardown, so the objects of an unloaded scene are gone.
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EndOfFrame, [this] { _upkeep->ReleaseUnused(); }, 500));
    _stageCallbacks.push_back(_loop.AddStageCallback(
        FrameStage::EndOfFrame, [this] { _report->EndFrame(); }, 1000));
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
    _loop.Wake()->SetForwarder(SdlSession::WakeEventPusher());
    Log::Info("Data folder: " + _folders.PersistentData().string());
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
    RunInBrowser(*this);
    return 0;
#else
    RunOnDesktop(*this);
    if (!_options.ScreenshotFile.empty()) {
        SaveScreenshot(_options.ScreenshotFile);
    }
    if (_options.Report) {
        PrintReport();
    }
    return 0;
#endif
}

void Application::NoteMilestone(const std::string& name) { _report->NoteMilestone(name); }

void Application::PrintReport() const { _report->Print(); }

void Application::SaveScreenshot(const std::filesystem::path& file)
{
    _renderer->DrawFrame();
    SavePng(_target->ReadPixels(), file);
    _target->Present();
    Log::Info("Screenshot saved to " + file.string());
}

}  // namespace engine

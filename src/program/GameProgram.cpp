#include "program/GameProgram.h"

#include "program/InterfaceSkin.h"
#include "program/MotionSettings.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "ads/AdDeleteDialogSceneManager.h"
#include "ads/MobileAdsManager.h"
#include "demo/DemoScene.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/platform/BrowserServices.h"
#include "engine/storage/CommandLine.h"
#include "game_initializer/GameInitializer.h"
#include "novel/NovelBenchmarkScenes.h"
#include "novel/NovelSceneManager.h"
#include "novel/view/EndingViews.h"
#include "title/ExtrasSceneManager.h"
#include "title/TitleSceneManager.h"
#include "utils/GameData.h"
#include "utils/ChapterSelectSceneManager.h"
#include "utils/EncryptedPreferences.h"
#include "utils/GameServices.h"
#include "utils/GameSettings.h"
#include "utils/JsonClient.h"
#include "utils/MenuSceneManager.h"

namespace oboro {
namespace {

// Shared by the early prefetch and the advert's picture, so both name the same resource.
constexpr const char* TitleBackground = "Title/TitleBackground";

// The in-game menu over the novel screen; the scene is unloaded in every outcome.
engine::Task<> OpenMenuOverNovel(engine::World& world, NovelMenuRequest request, engine::CancellationSource source)
{
    auto menu = co_await MenuSceneManager::LoadScene(world);
    MenuArgument argument;
    argument.TransitionDuration = request.TransitionDuration;
    argument.OnChapterMove = std::move(request.OnChapterMove);
    argument.OnSave = std::move(request.OnSave);
    argument.OnLoad = std::move(request.OnLoad);
    co_await MenuSceneManager::I(world).Procedure(std::move(argument), std::move(source));
}

// Never lets an unreadable start-up file stop the game: the fault is logged and a plain Main start
// takes its place. In an autoplay run the monkey is already collecting log lines by then, so that
// error line also fails the run.
InitializerSetting ReadInitializerSetting(const engine::ResourceRoot& resources)
{
    try {
        return InitializerSetting::FromJson(resources.ReadText(InitializerSetting::ResourcePath));
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(InitializerSetting::ResourcePath) + " cannot be read (" + error.what() +
                           "); the normal start is used");
        return InitializerSetting::Create(GameInitializerType::Main, {}, {});
    }
}

}  // namespace

GameProgramOptions GameProgramOptions::Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder)
{
    GameProgramOptions options;
    std::optional<std::string> chapter;
    std::optional<std::string> line;
    std::optional<AutoPlaySettings> autoPlay;
    std::optional<long long> autoPlayLines;
    std::optional<int> autoPlayLoops;
    bool autoPlayStory = false;
    // A whole number from `lowest` to `highest`, or an error that names the option.
    auto number = [](std::string_view option, std::string_view text, long long lowest, long long highest) {
        long long value = 0;
        auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (fault != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
            throw std::invalid_argument(std::string(option) + " wants a whole number from " + std::to_string(lowest) +
                                        " to " + std::to_string(highest) + ", not \"" + std::string(text) + "\"");
        }
        return value;
    };
    // The program's own name titles its window (the web page names itself
    // 朧灯綺譚 this way, and SDL gives the page's title the window's).
    options.Application.Title =
        argc > 0 && argv[0] != nullptr ? std::filesystem::path(argv[0]).filename().string() : std::string("oboro");
    options.Application.ResourceFolder = std::move(resourceFolder);
    engine::CommandLine commandLine("oboro", "朧灯綺譚, a visual novel.", OBORO_VERSION);
    engine::ApplicationOptions::AddOptions(commandLine, options.Application);
    CLI::App& app = commandLine.App();
    app.add_option("--chapter", chapter,
                   "Open the novel screen straight on a chapter (NovelData/Chapter3); going back to the title from "
                   "there leads to the title")
        ->type_name("PATH");
    app.add_option("--line", line, "With --chapter: the line ID to start at (0 or more)")->type_name("ID");
    app.add_option_function<std::string>(
           "--autoplay",
           [&](const std::string& value) {
               AutoPlaySettings settings;
               settings.Seed = static_cast<std::uint32_t>(number("--autoplay", value, 0, 0xFFFFFFFFll));
               autoPlay = settings;
           },
           "Let the game play itself as a monkey would, from this seed (the same seed plays the same game "
           "headless); without --data-dir it plays in a temporary folder")
        ->type_name("SEED");
    app.add_option_function<std::string>(
           "--autoplay-lines",
           [&](const std::string& value) { autoPlayLines = number("--autoplay-lines", value, 1, 1'000'000'000); },
           "With --autoplay: stop after N lines")
        ->type_name("N");
    app.add_option_function<std::string>(
           "--autoplay-loops",
           [&](const std::string& value) {
               autoPlayLoops = static_cast<int>(number("--autoplay-loops", value, 1, 1'000'000));
           },
           "With --autoplay: stop after N loops (a loop is the way back to the title; headless without either "
           "limit: one loop)")
        ->type_name("N");
    app.add_option("--speech-to", options.SpeechFile,
                   "Self-voicing (V) writes what it says to this file instead of speaking it")
        ->type_name("FILE");
    app.add_flag("--autoplay-story", autoPlayStory,
                 "With --autoplay: play every loop from the first chapter to an end, and report the reachable lines "
                 "not played");
    commandLine.Parse(argc, argv);
    options.Application.Finish(commandLine);
    const bool dataFolderGiven = commandLine.DataFolderGiven();
    if (line && !chapter) {
        throw std::invalid_argument("--line needs --chapter PATH");
    }
    if (chapter) {
        NovelMockSetting start;
        start.chapterPath = *chapter;
        engine::ResourceRoot resources(options.Application.ResourceFolder);
        try {
            resources.Resolve(start.chapterPath, engine::ResourceKind::Text);
        } catch (const std::exception& error) {
            throw std::invalid_argument("--chapter " + start.chapterPath + ": " + error.what());
        }
        if (line) {
            auto [end, fault] = std::from_chars(line->data(), line->data() + line->size(), start.id);
            if (fault != std::errc() || end != line->data() + line->size() || start.id < 0) {
                throw std::invalid_argument("--line wants a line ID (a whole number of 0 or more), not \"" + *line +
                                            "\"");
            }
        }
        options.DevelopmentStart = std::move(start);
    }
    if ((autoPlayLines || autoPlayLoops || autoPlayStory) && !autoPlay) {
        throw std::invalid_argument("--autoplay-lines, --autoplay-loops and --autoplay-story need --autoplay SEED");
    }
    if (autoPlay) {
        autoPlay->Lines = autoPlayLines;
        autoPlay->Loops = autoPlayLoops;
        autoPlay->WholeStory = autoPlayStory;
        if (!autoPlayLines && !autoPlayLoops && options.Application.Backend == engine::RenderBackend::Offscreen) {
            autoPlay->Loops = 1;
        }
        options.AutoPlay = std::move(autoPlay);
        options.AutoPlayInScratchFolder = !dataFolderGiven;
        options.RecordDeviceServices = true;
        options.AdsOnFrameTime = true;
        options.Ads.LoadDelaySeconds = AutoPlayTimings::AdLoadDelaySeconds;
        options.Ads.InterstitialCloseDelaySeconds = AutoPlayTimings::AdCloseDelaySeconds;
        options.Ads.RewardCountdownSeconds = AutoPlayTimings::AdCountdownSeconds;
    }
    return options;
}

GameProgram::GameProgram(GameProgramOptions options)
    : _options(std::move(options))
{
    if (_options.AutoPlay) {
        std::set<std::pair<std::string, int>> reachable;
        if (_options.AutoPlay->WholeStory) {
            reachable = AutoPlay::ReachableLines(_options.Application.ResourceFolder);
        }
        _autoPlay = std::make_unique<AutoPlay>(*_options.AutoPlay);
        _autoPlay->SetReachableLines(std::move(reachable));
        if (_options.AutoPlayInScratchFolder) {
            _scratchData = std::make_unique<engine::TemporaryFolder>();
            _options.Application.DataFolder = _scratchData->Path();
        }
    }
    _application = std::make_unique<engine::Application>(_options.Application);
    engine::Application& app = *_application;
    InitializerSetting setting = ReadInitializerSetting(app.Resources());
    if (!_options.DevelopmentStart && setting.Type() == GameInitializerType::Main && !setting.MainSetting().SkipTitle) {
        // The title's picture decodes on the worker while the rest starts up.
        app.Sprites().Prefetch(TitleBackground);
    }
    EncryptedPreferences::UseStore(&app.Preferences());
    JsonClient::UseDataFolder(app.Folders().PersistentData());

    if (_options.RecordDeviceServices) {
        auto links = std::make_unique<engine::RecordingUrlOpener>();
        auto mail = std::make_unique<engine::RecordingMailComposer>();
        auto share = std::make_unique<engine::RecordingShareFacility>();
        _recordedLinks = links.get();
        _recordedMail = mail.get();
        _recordedShares = share.get();
        _urls = std::move(links);
        _mail = std::move(mail);
        _share = std::move(share);
    } else {
#ifdef __EMSCRIPTEN__
        _urls = std::make_unique<engine::BrowserUrlOpener>();
        _share = std::make_unique<engine::BrowserShareFacility>(*_urls);
#else
        _urls = std::make_unique<engine::DesktopUrlOpener>();
        _share = std::make_unique<engine::DesktopShareFacility>(*_urls);
#endif
        _mail = std::make_unique<engine::DesktopMailComposer>(*_urls);
    }
    _ads = std::make_unique<engine::AdNetwork>(
        app.Loop(), _options.Ads, _options.AdsOnFrameTime ? engine::AdClock::Manual : engine::AdClock::Steady);
    if (_options.AdsOnFrameTime) {
        _adsClockCallback = app.Loop().AddStageCallback(engine::FrameStage::EarlyUpdate, [this] {
            _ads->Scheduler().Advance(_application->Loop().Time().UnscaledDeltaTime);
        });
    }

    GameServices services;
    services.Audio = &app.Audio();
    services.Sprites = &app.Sprites();
    services.Templates = &app.Templates();
    services.Resources = &app.Resources();
    services.Input = &app.Input();
    services.Capture = &app.Capture();
    services.Urls = _urls.get();
    services.Mail = _mail.get();
    services.Share = _share.get();
    services.SetFullScreen = [&app](bool fullScreen) {
        app.Target().SetWindowMode(fullScreen ? engine::WindowMode::Fullscreen : engine::WindowMode::Windowed);
    };
    services.NoteMilestone = [&app](const std::string& name) { app.NoteMilestone(name); };
    _context.Services = std::move(services);
    app.GetWorld().SetContext(&_context);
    AddInterfaceSkin(app.GetWorld(), app.Sprites());
    _context.Ads.Network = _ads.get();
    _ads->ShowOn(&app.GetWorld());
    _context.Ads.Audio = &app.Audio();
    // The advert shows the title's picture at most 900 x 1100 canvas pixels
    // (the full-screen advert; the banner's is far smaller): a copy of half
    // the canvas, not the full picture held all game long, made when an
    // advert first shows.
    engine::HouseAd houseAd = MakeHouseAd(nullptr);
    houseAd.LoadPicture = [&app]() -> const engine::Sprite* {
        try {
            return &app.Sprites().LoadScaled(TitleBackground, 540, 960);
        } catch (const std::exception& error) {
            engine::Log::Error(std::string("The advert's picture cannot be loaded: ") + error.what());
            return nullptr;
        }
    };
    _ads->SetHouseAd(std::move(houseAd));

    // Everything that components may still use goes right after the world.
    app.AddTeardown([this] {
        if (_adsClockCallback != 0) {
            _application->Loop().RemoveStageCallback(_adsClockCallback);
        }
        _settingsSubscription.Dispose();
        _context.Ads = {};
        _context.Services = {};
        _ads->ShowOn(nullptr);
        _ads.reset();
        EncryptedPreferences::UseStore(nullptr);
    });

    // F11 switches full screen through the setting, so the choice is kept.
    app.Input().SetFullscreenToggle([settings = &_context.Settings] {
        GameSettingsValues values = settings->Current();
        values.FullScreen = !values.FullScreen;
        settings->Set(values);
    });
    _settingsSubscription =
        _context.Settings.OnChangedAsObservable().Subscribe([this](const GameSettingsValues&) { ApplySettings(); });
    if (_options.Application.Mode == engine::WindowMode::Fullscreen && !_context.Settings.Current().FullScreen) {
        GameSettingsValues values = _context.Settings.Current();
        values.FullScreen = true;
        _context.Settings.Set(values);
    } else {
        ApplySettings();
    }

    // A development start opens its chapter once; the way back to the title
    // (or a chapter that fails) then leads to the title, not into the chapter
    // again.
    std::optional<InitializerSetting> firstStart;
    if (_options.DevelopmentStart) {
        firstStart = InitializerSetting::Create(GameInitializerType::NovelMock, {}, *_options.DevelopmentStart);
    }
    RegisterGameScenes(app.GetWorld(), setting, std::move(firstStart));
    RegisterNovelScenes(app.GetWorld(), NovelServices());
    // The novel screen as its builder makes it, with the player's motion setting.
    app.GetWorld().RegisterScene(std::string(NovelSceneManager::Name()),
                                 [services = NovelServices()](engine::Scene& scene) {
                                     BuildNovelScene(scene, services);
                                     scene.CreateObject("MotionSettings").AddComponent<MotionSettings>();
                                 });
    demo::RegisterToolScenes(app);
    RegisterNovelBenchmarkScenes(app);
}

// Members go in reverse order of declaration: the monkey before the application it plays, and the
// application before the scratch folder, so the folder is removed once nothing of the application
// uses it.
GameProgram::~GameProgram() = default;

NovelSceneServices GameProgram::NovelServices()
{
    engine::Application& app = *_application;
    NovelSceneServices services;
    services.Views.Audio = &app.Audio();
    services.Views.Sprites = &app.Sprites();
    services.Views.Input = &app.Input();
    services.Views.Urls = _urls.get();
    services.Views.Mail = _mail.get();
    services.Views.Share = _share.get();
    services.Views.StreamingAssets = app.Resources().Root() / "StreamingAssets";
    services.Resources = &app.Resources();
    services.Templates = &app.Templates();
    services.Jobs = &app.Jobs();
    try {
        services.Credits = CreditsContent::Parse(ReadDataText(_context.Services, CreditsPath));
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(CreditsPath) + " cannot be read: " + error.what());
    }
    services.Speech = [this] { return Speech(); };
    services.ReadingSpeed = [autoPlay = _options.AutoPlay.has_value(), settings = &_context.Settings] {
        NovelReadingSpeed speed;
        if (autoPlay) {
            speed.SecondsPerCharacter = AutoPlayTimings::SecondsPerCharacter;
            speed.AutoDelaySeconds = AutoPlayTimings::AutoDelaySeconds;
            return speed;
        }
        const GameSettingsValues& values = settings->Current();
        speed.SecondsPerCharacter = static_cast<float>(values.SecondsPerCharacter);
        speed.AutoDelaySeconds = values.AutoDelaySeconds;
        return speed;
    };
    services.OpenMenu = [this](NovelMenuRequest request, engine::CancellationSource source) -> engine::Task<> {
        return OpenMenuOverNovel(_application->GetWorld(), std::move(request), std::move(source));
    };
    return services;
}

engine::SpeechOutput* GameProgram::Speech()
{
    if (!_speechOpened) {
        _speechOpened = true;
        try {
            _speech = _options.SpeechFile ? std::make_unique<engine::FileSpeech>(*_options.SpeechFile)
                                          : engine::OpenSystemSpeech("ja");
        } catch (const std::exception& error) {
            engine::Log::Error(std::string("Speech : ") + error.what());
        }
    }
    return _speech.get();
}

void GameProgram::ApplySettings()
{
    const GameSettingsValues& values = _context.Settings.Current();
    engine::Application& app = *_application;
    app.Audio().SetPlayerVolume(engine::AudioGroup::Music, values.MusicVolume);
    app.Audio().SetPlayerVolume(engine::AudioGroup::Effects, values.EffectVolume);
    engine::WindowMode mode = values.FullScreen ? engine::WindowMode::Fullscreen : engine::WindowMode::Windowed;
    if (app.Target().CurrentWindowMode() != mode) {
        app.Target().SetWindowMode(mode);
    }
}

int GameProgram::Run()
{
    if (_options.AutoPlay) {
        return RunAutoPlay();
    }
    return _application->Run(FirstScene);
}

// Plays until a stop condition, prints the report and returns the exit code, 1 for a failed run.
// The monkey is attached before the first scene loads, so it sees the game from its first frame.
int GameProgram::RunAutoPlay()
{
    engine::Application& app = *_application;
    bool headless = _options.Application.Backend == engine::RenderBackend::Offscreen;
    AutoPlay& monkey = *_autoPlay;
    monkey.Attach(app, !headless);
    try {
        if (headless) {
            // As fast as the machine goes, on frame time only.
            app.LoadFirstScene(_options.Application.Scene.empty() ? FirstScene : _options.Application.Scene);
            engine::DeterministicDriver driver(app.Loop(), AutoPlayTimings::FrameStepSeconds);
            std::uint64_t frames = 0;
            // Ends on whichever comes first, the monkey's own stop condition or the frame limit. A
            // limit of 150 frames is 10 s of game time at 1/15 s each.
            while (!monkey.IsDone() && (!_options.Application.Frames || frames < *_options.Application.Frames)) {
                driver.Step();
                ++frames;
            }
            if (!_options.Application.ScreenshotFile.empty()) {
                app.SaveScreenshot(_options.Application.ScreenshotFile);
            }
        } else {
            app.Run(FirstScene);
        }
    } catch (const std::exception& error) {
        // Recording the exception instead of passing it on still gets the report printed, with
        // what was played so far, and makes the exit code 1.
        monkey.Fail(std::string("an exception left the frame loop: ") + error.what());
    }
    monkey.PrintReport(stdout);
    return monkey.Failed() ? 1 : 0;
}

void GameProgram::LoadFirstScene() { _application->LoadFirstScene(FirstScene); }

void RegisterGameScenes(engine::World& world, InitializerSetting setting, std::optional<InitializerSetting> firstStart)
{
    RegisterStartupScenes(world, std::move(setting), std::move(firstStart));
    world.RegisterScene(std::string(TitleSceneManager::Name()), &TitleSceneManager::Build);
    world.RegisterScene(std::string(MenuSceneManager::Name()), &MenuSceneManager::Build);
    world.RegisterScene(std::string(ChapterSelectSceneManager::Name()), &ChapterSelectSceneManager::Build);
    world.RegisterScene(std::string(ExtrasSceneManager::Name()), &ExtrasSceneManager::Build);
    world.RegisterScene(std::string(AdDeleteDialogSceneManager::Name()), &BuildAdDeleteDialogScene);
}

}  // namespace oboro

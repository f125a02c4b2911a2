#pragma once
// The game program: the application shell, the device services and the
// advertising network, and every scene of the game registered with the
// world. main() makes one and runs it; tests make one headless and step it.
//
// Order. The application comes first (data folder, store, renderer, audio,
// world). Then the services the screens take (GameServices.h, AdsServices.h)
// and the scrambled stores are pointed at it, the settings are read and
// applied, and the scenes are registered. At teardown the world goes first;
// right after it the services are cleared and the advertising network is
// destroyed, while the frame loop it works with is still there.
//
// Options, besides the application's (Application.h):
//   --chapter PATH      open the novel screen straight on that chapter
//   --line ID           ... at that line (with --chapter; default 0)
//   --autoplay SEED     the game plays itself (AutoPlay.h), with shortened
//                       timings; headless as fast as it can, deterministic
//                       for the seed; prints its report and exits 1 when it
//                       saw an error line, an exception or no progress
//   --autoplay-lines N  ... stops after N lines shown
//   --autoplay-loops N  ... stops after N loops (back to the title); headless
//                       without either, one loop
//                       without --data-dir, in a temporary folder of its own
//   --autoplay-story    ... every loop plays the story from its start to an
//                       end; the report lists the reachable lines not played
// A bad value is an std::invalid_argument that names it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/advertising/AdNetwork.h"
#include "engine/app/Application.h"
#include "engine/platform/MailComposer.h"
#include "engine/platform/ShareFacility.h"
#include "engine/platform/Speech.h"
#include "engine/platform/UrlOpener.h"
#include "engine/storage/TemporaryFolder.h"
#include "game_initializer/InitializerSetting.h"
#include "program/AutoPlay.h"
#include "structure/GameContext.h"

namespace oboro {

struct NovelSceneServices;

struct GameProgramOptions {
    engine::ApplicationOptions Application;
    // The development start (--chapter, --line).
    std::optional<NovelMockSetting> DevelopmentStart;
    // Tests: links, mail and share are recorded instead of opened.
    bool RecordDeviceServices = false;
    engine::AdNetworkSettings Ads = engine::AdNetworkSettings::AlwaysFill();
    // Tests: the network's clock follows frame time instead of real time.
    bool AdsOnFrameTime = false;
    // --autoplay: the monkey, its device services recorded, the advertising
    // clock on frame time and every timing shortened.
    std::optional<AutoPlaySettings> AutoPlay;
    // --autoplay without --data-dir: the monkey plays in a temporary folder
    // of its own, removed at the end, and never touches the player's.
    bool AutoPlayInScratchFolder = false;
    // --speech-to: self-voicing writes what it says to this file instead of
    // speaking through the desktop's speech service.
    std::optional<std::filesystem::path> SpeechFile;

    // Throws as engine::CommandLine::Parse does (--help and --version too).
    static GameProgramOptions Parse(int argc, const char* const* argv, std::filesystem::path resourceFolder);
};

class GameProgram {
public:
    explicit GameProgram(GameProgramOptions options);
    ~GameProgram();
    GameProgram(const GameProgram&) = delete;
    GameProgram& operator=(const GameProgram&) = delete;

    static constexpr const char* FirstScene = "GameInitializer";

    engine::Application& App() { return *_application; }
    engine::AdNetwork& Ads() { return *_ads; }
    // The recording services (null unless RecordDeviceServices).
    engine::RecordingUrlOpener* RecordedLinks() const { return _recordedLinks; }
    engine::RecordingMailComposer* RecordedMail() const { return _recordedMail; }
    engine::RecordingShareFacility* RecordedShares() const { return _recordedShares; }

    // Runs in real time from the first scene until the window closes.
    int Run();
    // Loads the first scene for a test that steps frames itself.
    void LoadFirstScene();

private:
    void ApplySettings();
    int RunAutoPlay();
    NovelSceneServices NovelServices();
    engine::SpeechOutput* Speech();

    GameProgramOptions _options;
    // Declared before the application, so they outlive its world. The
    // network goes in the application's teardown (before the frame loop).
    std::unique_ptr<engine::UrlOpener> _urls;
    // Opened the first time self-voicing speaks (a try that fails is not repeated).
    std::unique_ptr<engine::SpeechOutput> _speech;
    bool _speechOpened = false;
    std::unique_ptr<engine::MailComposer> _mail;
    std::unique_ptr<engine::ShareFacility> _share;
    std::unique_ptr<engine::AdNetwork> _ads;
    std::unique_ptr<engine::TemporaryFolder> _scratchData;
    // What every scene of the world is handed; its services are cleared in
    // the application's teardown, before what they point to goes.
    GameContext _context;
    std::unique_ptr<engine::Application> _application;
    // Made before the application (it counts the log lines of its start),
    // gone before it.
    std::unique_ptr<AutoPlay> _autoPlay;
    engine::RecordingUrlOpener* _recordedLinks = nullptr;
    engine::RecordingMailComposer* _recordedMail = nullptr;
    engine::RecordingShareFacility* _recordedShares = nullptr;
    engine::Disposable _settingsSubscription;
    int _adsClockCallback = 0;
};

// Registers every scene of the game (the start-up scenes with `setting`,
// the title, the dialogs, and the screens of the story).
void RegisterGameScenes(engine::World& world, InitializerSetting setting,
                        std::optional<InitializerSetting> firstStart = std::nullopt);

}  // namespace oboro

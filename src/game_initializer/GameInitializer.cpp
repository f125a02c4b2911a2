#include "game_initializer/GameInitializer.h"

#include <stdexcept>

#include "ads/MobileAdsManager.h"
#include "engine/core/Log.h"
#include "game_initializer/SimpleFadeSceneManager.h"
#include "novel/NovelArgument.h"
#include "novel/ProgressStore.h"
#include "novel/presenter/NovelDisplayPresenter.h"
#include "structure/SceneManager.h"
#include "structure/TypeName.h"
#include "title/TitleArgument.h"
#include "utils/EncryptedPreferences.h"
#include "utils/GameServices.h"
#include "utils/SaveCatalogue.h"
#include "utils/SaveFailureNotice.h"
#include "utils/ScreenCapturer.h"
#include "engine/storage/ResourceRoot.h"

namespace oboro {
namespace {

// The fade between the title and the novel screen; nobody awaits it.
engine::Task<> FadeBetweenScreens(engine::World& world, engine::CancellationSource ctx)
{
    auto fade = co_await SimpleFadeSceneManager::LoadScene(world);
    fade.Release();
    SimpleFadeArgument argument;
    argument.TransitionDuration = 1.0f;
    argument.Duration = 0.1f;
    co_await SceneManager<SimpleFadeArgument>::I(world).Procedure(argument, ctx);
    co_await SimpleFadeSceneManager::UnLoadScene(world);
}

// The remembered chapter, or the first one when the stored path names no
// chapter the game has (a chapter removed by an update).
std::string RememberedChapter(const GameServices& services)
{
    std::string path = EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter);
    const engine::ResourceRoot* resources = services.Resources;
    if (resources != nullptr && path != SaveCatalogue::FirstChapter) {
        bool exists = false;
        try {
            exists = resources->Exists(path, engine::ResourceKind::Text);
        } catch (const std::exception&) {
        }
        if (!exists) {
            engine::Log::Warning("The remembered chapter \"" + path + "\" does not exist; starting from " +
                                 std::string(SaveCatalogue::FirstChapter));
            return std::string(SaveCatalogue::FirstChapter);
        }
    }
    return path;
}

// The line last seen, when the story continues in the chapter remembered:
// "つづきから" opens it with its stage and stores. Without a continue state
// (a store from before it was kept, or one that does not read), or for a
// chapter picked, the chapter plays from its start as before.
void ContinueAtLine(NovelArgument& argument)
{
    std::optional<ReadingSnapshot> state = LoadContinueState();
    if (state && state->ChapterPath == argument.ChapterPath) {
        engine::Log::Info("Continue : " + state->ChapterPath + " line ID " + std::to_string(state->LineID));
        argument.ID = state->LineID;
        argument.Resume = std::move(state);
    }
}

engine::Task<> RunNovel(engine::World& world, NovelArgument argument, engine::CancellationSource ctx)
{
    auto novel = co_await SceneManager<NovelArgument>::LoadScene(world, NovelSceneName);
    co_await SceneManager<NovelArgument>::I(world).Procedure(std::move(argument), ctx);
}

}  // namespace

std::unique_ptr<GameInitializerImplementer> GameInitializerImplementer::Create(GameInitializerType type,
                                                                               const InitializerSetting& setting,
                                                                               engine::World& world,
                                                                               const GameServices& services)
{
    switch (type) {
    case GameInitializerType::Main: return std::make_unique<MainInitializerImplementer>(world, setting.MainSetting(), services);
    case GameInitializerType::NovelMock: return std::make_unique<NovelMockImplementer>(world, setting.NovelMockSetting());
    }
    throw std::invalid_argument("");
}

engine::Task<> MainInitializerImplementer::Execute(engine::CancellationSource ctx)
{
    NovelArgument argument;
    if (!_setting.SkipTitle) {
        auto title = co_await SceneManager<TitleArgument>::LoadScene(_world, TitleSceneName);
        bool continues = false;
        TitleArgument titleArgument;
        titleArgument.OnStarted = [&continues](bool fromStart) { continues = fromStart; };
        co_await SceneManager<TitleArgument>::I(_world).Procedure(std::move(titleArgument), ctx);
        argument.ChapterPath = RememberedChapter(_services);
        if (continues) {
            ContinueAtLine(argument);
        }
        // The first lines' pictures decode on the worker during the fade.
        const GameServices& services = _services;
        if (services.Resources != nullptr) {
            LoadChapterStartAhead(*services.Resources, argument.ChapterPath, argument.ID,
                                  NovelDisplayPresenter::LinesAhead + 1,
                                  {services.Sprites, services.Templates, services.Audio});
        }
        FadeBetweenScreens(_world, ctx).Forget();
        co_await engine::Delay(1.0);
        title.Dispose();
    } else {
        argument.ChapterPath = RememberedChapter(_services);
        ContinueAtLine(argument);
    }
    co_await RunNovel(_world, std::move(argument), ctx);
}

engine::Task<> NovelMockImplementer::Execute(engine::CancellationSource ctx)
{
    NovelArgument argument;
    argument.ChapterPath = _novelMockSetting.chapterPath;
    argument.ID = _novelMockSetting.id;
    co_await RunNovel(_world, std::move(argument), ctx);
}

void GameInitializer::Start() { Run().Forget(); }

engine::Task<> GameInitializer::Run()
{
    engine::CancellationSource source;
    GetLifetime().Own(source);
    try {
        auto routine = GameInitializerImplementer::Create(setting.Type(), setting, Object().GetWorld(), ServicesOf(*this));
        co_await routine->Execute(source);
    } catch (const engine::OperationCanceled&) {
        // A restart replaced the scenes under the routine: nothing failed.
    } catch (const std::exception& error) {
        engine::Log::Error(error.what());
        // C++ exceptions carry no stack trace; the second line names what
        // was thrown and where it surfaced.
        engine::Log::Error(DemangledName(typeid(error)) + " at oboro::GameInitializer::Run");
    }
}

void GameRebooter::Start()
{
    Object().GetWorld().LoadSceneAsync(GameInitializerSceneName, engine::LoadMode::Single);
}

void RegisterStartupScenes(engine::World& world, InitializerSetting setting, std::optional<InitializerSetting> firstStart)
{
    world.RegisterScene(GameInitializerSceneName, [setting, firstStart](engine::Scene& scene) mutable {
        // A start-up routine for the first start only (a development start
        // from the command line); every restart runs the settings' routine.
        InitializerSetting routine = firstStart ? *firstStart : setting;
        firstStart.reset();
        // The advertising manager lives here: the first scene, so it is there
        // (with its interstitial loading) before the title or any chapter.
        // It persists; the copy a restart brings removes itself.
        AddMobileAdsManager(scene);
        // Persists too; the copy a restart brings removes itself.
        scene.CreateObject("ScreenShotHelper").AddComponent<ScreenShotHelper>();
        // Persists too: tells the player once when saving starts failing.
        SaveFailureNotice::Build(scene);
        scene.CreateObject("GameInitializer").AddComponent<GameInitializer>(std::move(routine));
    });
    world.RegisterScene(GameRebooterSceneName,
                        [](engine::Scene& scene) { scene.CreateObject("GameRebooter").AddComponent<GameRebooter>(); });
    world.RegisterScene("SimpleFade", &SimpleFadeSceneManager::Build);
}

}  // namespace oboro

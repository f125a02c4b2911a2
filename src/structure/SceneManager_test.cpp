#include "structure/SceneManager.h"

#include <gtest/gtest.h>

#include "engine/core/FrameDriver.h"

namespace oboro {
namespace {

struct DialogArgument {
    int Value = 0;
};

class DialogSceneManager : public SceneManager<DialogArgument> {
public:
    using Argument = DialogArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override
    {
        co_await engine::Delay(0.5, ctx.Token());
        Result = argument.Value * 2;
    }
    int Result = 0;
    static constexpr std::string_view SceneName = "Dialog";
};

class Helper : public SingletonComponent<Helper> {
protected:
    bool PersistsAcrossScenes() const override { return true; }
};

class SceneFrameworkTest : public ::testing::Test {
protected:
    SceneFrameworkTest()
    {
        world.RegisterScene("Dialog", [](engine::Scene& scene) {
            scene.CreateObject("DialogSceneManager").AddComponent<DialogSceneManager>();
        });
        world.RegisterScene("Base", [](engine::Scene& scene) {
            engine::GameObject& helper = scene.CreateObject("ScreenShotHelper");
            helper.AddComponent<Helper>();
        });
    }
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
};

TEST_F(SceneFrameworkTest, ACallerLoadsRunsAndUnloadsAScreen)
{
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    driver.Step();
    auto caller = engine::Async([&]() -> engine::Task<int> {
        auto handle = co_await DialogSceneManager::LoadScene(world);
        auto& dialog = static_cast<DialogSceneManager&>(SceneManager<DialogArgument>::I(world));
        co_await dialog.Procedure(DialogArgument{21}, engine::CancellationSource());
        co_return dialog.Result;
    });
    driver.RunUntilDone(caller);
    EXPECT_EQ(caller.Result(), 42);
    ASSERT_NE(world.GetSceneByName("Dialog"), nullptr);
    EXPECT_EQ(world.ActiveScene()->Name(), "Dialog");
    // The handle went out of scope: the unload runs in the background.
    driver.Step(2);
    EXPECT_EQ(world.GetSceneByName("Dialog"), nullptr);
}

TEST_F(SceneFrameworkTest, LoadingALoadedSceneReturnsAtOnceAndDisposingTwiceIsHarmless)
{
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    world.LoadSceneAsync("Dialog", engine::LoadMode::Additive);
    driver.Step();
    world.SetActiveScene(*world.GetSceneByName("Base"));
    auto again = DialogSceneManager::LoadScene(world);
    ASSERT_TRUE(again.IsCompleted());
    auto handle = again.Result();
    EXPECT_EQ(world.ActiveScene()->Name(), "Base");
    auto unload = DialogSceneManager::UnLoadScene(world);
    driver.RunUntilDone(unload);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Scene unloaded: Dialog"));
    log.Clear();
    handle.Dispose();  // already unloaded: nothing happens, nothing is logged
    driver.Step(3);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SceneFrameworkTest, IFindsTheNewControllerAfterAReloadAndFailsLoudlyWhenThereIsNone)
{
    EXPECT_THROW(SceneManager<DialogArgument>::I(world), MissingSingleton);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().Level, engine::LogLevel::Error);
    EXPECT_EQ(log.Lines().back().Text, "oboro::SceneManager<oboro::(anonymous namespace)::DialogArgument> is nothing.");

    world.LoadSceneAsync("Dialog", engine::LoadMode::Additive);
    driver.Step();
    world.UnloadSceneAsync("Dialog");
    driver.Step();
    world.LoadSceneAsync("Dialog", engine::LoadMode::Additive);
    driver.Step();
    auto* second = &SceneManager<DialogArgument>::I(world);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(world.FindObjectOfType<DialogSceneManager>(), second);
}

TEST_F(SceneFrameworkTest, ASecondSingletonRemovesItselfAndThePersistentOneSurvivesARestart)
{
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    driver.Step();
    Helper* first = &Helper::I(world);
    EXPECT_EQ(first->Object().GetScene().Name(), "DontDestroyOnLoad");
    // The restart loads the scene holding the helper again.
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    driver.Step(2);
    EXPECT_EQ(&Helper::I(world), first);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "oboro::(anonymous namespace)::Helper is Destroy. because : ScreenShotHelper"));
    // The duplicate lost its component but kept its object.
    engine::GameObject* copy = world.ActiveScene()->RootObjects()[0].get();
    EXPECT_EQ(copy->GetComponent<Helper>(), nullptr);
}

}  // namespace
}  // namespace oboro

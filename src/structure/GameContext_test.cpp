#include "structure/GameContext.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioManager.h"
#include "engine/core/FrameDriver.h"
#include "structure/SingletonComponent.h"

namespace oboro {
namespace {

// A component that only looks at its world's context.
class Probe : public engine::Component {};

class GameContextTest : public ::testing::Test {
protected:
    Probe& AddProbe(engine::World& world, const char* scene)
    {
        world.RegisterScene(scene, [](engine::Scene& built) { built.CreateObject("Probe").AddComponent<Probe>(); });
        world.LoadSceneAsync(scene, engine::LoadMode::Additive);
        driver.Step(2);
        return *world.FindObjectOfType<Probe>();
    }

    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
};

TEST_F(GameContextTest, AComponentSeesTheContextItsWorldWasGiven)
{
    engine::AudioManager audio{[](std::string_view key) -> std::filesystem::path {
                                   throw engine::AudioError(std::string(key));
                               },
                               engine::AudioOutput::Silent};
    GameContext context;
    context.Services.Audio = &audio;
    engine::World world{loop};
    world.SetContext(&context);
    Probe& probe = AddProbe(world, "Given");
    EXPECT_EQ(ServicesOf(probe).Audio, &audio);
    EXPECT_EQ(&DialogsOf(probe), &context.Dialogs);
    EXPECT_EQ(&ServicesOf(world), &context.Services);
}

TEST_F(GameContextTest, AWorldGivenNoneHasAnEmptyOneOfItsOwn)
{
    engine::World world{loop};
    Probe& probe = AddProbe(world, "Bare");
    EXPECT_EQ(ServicesOf(probe).Audio, nullptr);
    EXPECT_EQ(ServicesOf(probe).Input, nullptr);
    EXPECT_FALSE(ServicesOf(probe).WasKeyPressed(27)) << "no input: no key";
    EXPECT_TRUE(DialogsOf(probe).IsEmpty());
    DialogStack::Entry open = DialogsOf(probe).Enter("Menu");
    EXPECT_EQ(&ContextOf(world), &ContextOf(probe)) << "made once, then kept";
    EXPECT_EQ(ContextOf(world).Dialogs.Count(), 1u);
}

class OnlyOne : public SingletonComponent<OnlyOne> {
protected:
    bool PersistsAcrossScenes() const override { return false; }
};

TEST_F(GameContextTest, ASingletonIsRegisteredInItsOwnWorldsContext)
{
    engine::World first{loop};
    first.RegisterScene("One", [](engine::Scene& scene) { scene.CreateObject("OnlyOne").AddComponent<OnlyOne>(); });
    first.LoadSceneAsync("One", engine::LoadMode::Additive);
    driver.Step(2);
    OnlyOne& registered = OnlyOne::I(first);
    EXPECT_EQ(ContextOf(first).Singletons.at(typeid(OnlyOne)), &registered);
    {
        engine::World second{loop};
        EXPECT_EQ(OnlyOne::TryI(second), nullptr) << "another world's instance is not this one's";
    }
    EXPECT_EQ(&OnlyOne::I(first), &registered);
}

TEST(DialogStack, TheTopIsTheLastOpenedAndAnEntryLeavesWhenItGoes)
{
    DialogStack dialogs;
    DialogStack other;
    DialogStack::Entry menu = dialogs.Enter("Menu");
    EXPECT_TRUE(menu.IsTop());
    {
        DialogStack::Entry select = dialogs.Enter("ChapterSelectDialog");
        DialogStack::Entry elsewhere = other.Enter("Setting");
        EXPECT_FALSE(menu.IsTop());
        EXPECT_TRUE(select.IsTop());
        EXPECT_TRUE(elsewhere.IsTop()) << "another world's dialogs are not in the way";
        EXPECT_EQ(dialogs.TopName(), "ChapterSelectDialog");
        DialogStack::Entry moved = std::move(select);
        EXPECT_FALSE(select.IsOpen());
        EXPECT_TRUE(moved.IsTop());
        EXPECT_EQ(dialogs.Count(), 2u);
    }
    EXPECT_TRUE(menu.IsTop());
    EXPECT_TRUE(other.IsEmpty());
    menu.Leave();
    EXPECT_TRUE(dialogs.IsEmpty());
    EXPECT_EQ(dialogs.TopName(), "");
}

}  // namespace
}  // namespace oboro

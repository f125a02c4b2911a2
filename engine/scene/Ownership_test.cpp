// Checked references and task ownership: what keeps game code from
// touching an object after it died.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

struct Portrait : Component {
    int Hops = 0;
};
// Derives from Portrait so that a stage carries two components matching a search for Portrait,
// while a search for Mark finds just this one.
struct Mark : Portrait {};

class OwnershipTest : public ::testing::Test {
protected:
    OwnershipTest()
    {
        world.RegisterScene("Novel", [](Scene& scene) {
            GameObject& root = scene.CreateObject("Stage");
            root.AddComponent<Portrait>();
            root.AddComponent<Mark>();
        });
        // The scene is not there when this returns; the step below completes the load, and only
        // then can it be looked up.
        world.LoadSceneAsync("Novel", LoadMode::Additive);
        driver.Step();
        stage = world.GetSceneByName("Novel")->RootObjects()[0].get();
        // GetComponent returns the first match in the order of adding, which is the plain Portrait
        // and not the Mark.
        portrait = stage->GetComponent<Portrait>();
    }
    // The driver and the world are both built on the loop, so it must be declared first and
    // destroyed last.
    FrameLoop loop;
    DeterministicDriver driver{loop};
    World world{loop};
    GameObject* stage = nullptr;
    Portrait* portrait = nullptr;
};

TEST_F(OwnershipTest, RefIsNullFromTheMomentItsTargetIsDestroyed)
{
    Ref<Portrait> ref = portrait;
    Ref<Component> base = ref;
    Ref<GameObject> object = *stage;
    Ref<Portrait> none;
    EXPECT_EQ(ref.Get(), portrait);
    EXPECT_EQ(base.Get(), portrait);
    EXPECT_TRUE(object);
    EXPECT_FALSE(none);
    // A reference that never had a target throws just like one whose target died.
    EXPECT_THROW(none->Hops++, DeadReference);
    ref->Hops = 3;
    EXPECT_EQ(portrait->Hops, 3);

    world.Destroy(*stage);
    // Before the end of the frame, while the memory is still there.
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(base);
    EXPECT_FALSE(object);
    EXPECT_THROW((void)*ref, DeadReference);
    // RefersTo still recognises the target after its death, although Get already returns null.
    EXPECT_TRUE(ref.RefersTo(portrait));
    // The frame ends here and the memory is freed, so from now on the reference must answer
    // without touching its target.
    driver.Step();
    EXPECT_EQ(ref.Get(), nullptr);
}

// The owner stands anywhere among the parameters, or is not a parameter.
Task<> HopLater(float seconds, Portrait& portrait)
{
    co_await Delay(seconds);
    ++portrait.Hops;
}

// Knows no object or component, so its endless Walk ends only if whoever starts it gives it an
// owner.
struct PlainModel {
    int* Steps;
    Task<> Walk()
    {
        for (;;) {
            co_await Yield();
            ++*Steps;
        }
    }
};

TEST_F(OwnershipTest, TasksBelongToTheComponentWhateverTheirShape)
{
    int steps = 0;
    int lambdaSteps = 0;
    int asyncSteps = 0;
    PlainModel model{&steps};
    Task<> hop = HopLater(1.0f, *portrait);
    portrait->Tasks().Start(model.Walk());
    // A coroutine lambda reads its captures from the lambda object, which must therefore live as
    // long as the task; Run is given the lambda itself, not a Task already made from it.
    portrait->Tasks().Run([&lambdaSteps, p = portrait]() -> Task<> {
        for (;;) {
            co_await Yield();
            ++lambdaSteps;
            ++p->Hops;
        }
    });
    Task<> async = Async(*portrait, [&asyncSteps]() -> Task<> {
        for (;;) {
            co_await Yield();
            ++asyncSteps;
        }
    });
    driver.Step(3);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(lambdaSteps, 3);
    EXPECT_EQ(asyncSteps, 3);

    // Ends one component only. All four tasks were bound to it by different routes: a parameter,
    // Start, Run and Async.
    world.Destroy(*portrait);
    EXPECT_TRUE(hop.IsCanceled());
    EXPECT_TRUE(async.IsCanceled());
    driver.Step(120);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(lambdaSteps, 3);
    EXPECT_EQ(asyncSteps, 3);
    // Cancelled tasks must also leave no wait behind in the loop.
    EXPECT_EQ(loop.Waits().Count(), 0u);

    // Started on an owner that is already gone: cancelled at once.
    Mark* mark = stage->GetComponent<Mark>();
    // The mark's memory lasts until the end of this frame, so it may still be used up to the next
    // step.
    world.Destroy(*stage);
    bool ran = false;
    mark->Tasks().Run([&ran]() -> Task<> {
        co_await Yield();
        ran = true;
    });
    driver.Step(2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop.Waits().Count(), 0u);
}

TEST_F(OwnershipTest, AnErrorOfAScopedTaskIsLoggedWithItsPlace)
{
    LogCapture log;
    portrait->Tasks().Run([]() -> Task<> {
        co_await Yield();
        throw std::runtime_error("The portrait file is missing.");
    });
    // Still waiting when the stage is destroyed, so it ends by cancellation.
    portrait->Tasks().Run([]() -> Task<> {
        co_await Delay(10);
    });
    driver.Step();
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Unobserved task error (a task of \"Stage\"): The portrait file is missing."));
    world.Destroy(*stage);
    driver.Step();
    EXPECT_EQ(log.Lines().size(), 1u);  // the cancelled one is not an error
}

}  // namespace
}  // namespace engine

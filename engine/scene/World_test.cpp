#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

// Shared by components of different scenes and roots, so its order shows the order of hooks across
// the world. The fixture clears it before a test body; the world's destructor may still append to
// it afterwards.
std::vector<std::string> journal;

struct Recorder : Component {
    std::string Tag;
    explicit Recorder(std::string tag)
        : Tag(std::move(tag))
    {
    }
    void Awake() override { journal.push_back(Tag + " awake"); }
    void Start() override { journal.push_back(Tag + " start"); }
    void Update() override { journal.push_back(Tag + " update"); }
    void OnDestroy() override { journal.push_back(Tag + " destroy"); }
};

// A component that leaves work pending in every way the game does.
struct Busy : Component {
    // Counts constructed minus destroyed instances, so 0 at the end shows that the memory was
    // freed and not merely that the components ended.
    static inline int Alive = 0;
    Subject<> Clicks;
    float Alpha = 0;
    Busy() { ++Alive; }
    ~Busy() override { --Alive; }
    void Start() override
    {
        // Its loop has no exit, so cancellation is what ends it. The tween and the subscription
        // below capture this as well, and are tied to the component's lifetime so that they stop
        // with it.
        Loop().Forget();
        Tweens::To([this] { return Alpha; }, [this](const float& a) { Alpha = a; }, 1.0f, 100.0)
            .LinkTo(GetLifetime().Token());
        Clicks.Subscribe([this](Unit) { Alpha = 0; }).AddTo(GetLifetime());
    }
    Task<> Loop()
    {
        for (;;) {
            co_await Delay(0.5);
            Alpha += 0.01f;
        }
    }
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    // Members are destroyed in reverse order: the world goes first, while the loop it removes its
    // callbacks from still exists.
    FrameLoop loop;
    DeterministicDriver driver{loop};
    World world{loop};
};

TEST_F(WorldTest, LoadsOverAFrameAndRunsTheLifecycleInOrder)
{
    world.RegisterScene("Title", [](Scene& scene) { scene.CreateObject("Controller").AddComponent<Recorder>("a"); });
    SceneOperation load = world.LoadSceneAsync("Title", LoadMode::Additive);
    EXPECT_FALSE(load.IsDone());
    EXPECT_EQ(world.GetSceneByName("Title"), nullptr);
    // This one step loads the scene, starts the component and updates it; the second step adds the
    // second update in the journal expected below.
    driver.Step();
    ASSERT_TRUE(load.IsDone());
    ASSERT_NE(world.GetSceneByName("Title"), nullptr);
    EXPECT_EQ(world.ActiveScene()->Name(), "Title");
    Recorder* recorder = world.FindObjectOfType<Recorder>();
    ASSERT_NE(recorder, nullptr);
    driver.Step();
    world.Destroy(recorder->Object());
    // Ended at once (gone for searches, destruction hook run), freed at the
    // end of the frame.
    EXPECT_EQ(world.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"a awake", "a start", "a update", "a update", "a destroy"}));
    EXPECT_EQ(world.ObjectCount(), 1u);
    driver.Step();
    EXPECT_EQ(journal.size(), 5u);
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(WorldTest, SingleLoadReplacesEverythingButPersistentObjects)
{
    world.RegisterScene("GameInitializer", [](Scene& scene) {
        GameObject& ads = scene.CreateObject("Ads");
        ads.AddComponent<Recorder>("ads");
        // Moves the object out of the scene while its builder is still running, so the later
        // single load does not reach it.
        scene.GetWorld().DontDestroyOnLoad(ads);
        scene.CreateObject("Start").AddComponent<Recorder>("start");
    });
    world.RegisterScene("Title", [](Scene& scene) { scene.CreateObject("Title").AddComponent<Recorder>("title"); });
    // Both requests carry the same frame number and run in order in the next step; the additive
    // one comes second and so survives the single one.
    world.LoadSceneAsync("GameInitializer", LoadMode::Single);
    world.LoadSceneAsync("Title", LoadMode::Additive);
    driver.Step(2);
    EXPECT_EQ(world.LoadedScenes().size(), 2u);

    auto reboot = world.LoadSceneAsync("GameInitializer", LoadMode::Single);
    driver.Step();
    ASSERT_TRUE(reboot.IsDone());
    ASSERT_EQ(world.LoadedScenes().size(), 1u);
    EXPECT_EQ(world.ActiveScene()->Name(), "GameInitializer");
    std::vector<Recorder*> recorders;
    for (Scene* scene : {world.ActiveScene(), &world.PersistentScene()}) {
        for (const auto& root : scene->RootObjects()) root->GetComponentsInChildren(recorders);
    }
    // The first copy of "ads" survived; the new scene brought a second one.
    std::vector<std::string> tags;
    // A star marks the persistent scene. Of the two copies of ads one is from the first load and
    // one from the reload; start is there once because the first copy went with its scene.
    for (Recorder* r : recorders) tags.push_back(r->Tag + (r->Object().GetScene().Name() == "DontDestroyOnLoad" ? "*" : ""));
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"ads*", "ads*", "start"}));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "title destroy"), journal.end());
}

TEST_F(WorldTest, ErrorsOfSceneOperationsReachTheAwaiter)
{
    // The operation is a temporary here; the awaiter shares its state and rethrows the stored
    // error into the task.
    auto load = Async([&]() -> Task<> { co_await world.LoadSceneAsync("Nowhere", LoadMode::Additive); });
    driver.RunUntilDone(load);
    try {
        load.Result();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Scene \"Nowhere\" is not registered.");
    }
    auto unload = world.UnloadSceneAsync("Nowhere");
    driver.Step();
    EXPECT_TRUE(unload.IsDone());
    // WasLoaded was false when this was asked for, so finding no such scene is an error. It stays
    // in the operation and is not thrown out of Step.
    EXPECT_NE(unload.Error(), nullptr);
}

TEST_F(WorldTest, UnloadingWithPendingWorkLeavesNothingBehind)
{
    world.RegisterScene("Dialog", [](Scene& scene) {
        GameObject& root = scene.CreateObject("Dialog");
        root.AddComponent<Busy>();
        root.CreateChild("Child").AddComponent<Busy>();
    });
    int outsideWaitsEnded = 0;
    for (int round = 0; round < 200; ++round) {
        world.LoadSceneAsync("Dialog", LoadMode::Additive);
        driver.Step(2);
        Busy* busy = world.FindObjectOfType<Busy>();
        ASSERT_NE(busy, nullptr);
        // Someone outside the scene waits for a click on its button.
        auto waiter = Async([&, busy]() -> Task<> {
            try {
                co_await NextValue(busy->Clicks);
            } catch (const StreamEnded&) {
                ++outsideWaitsEnded;
            }
        });
        // Rounds 0 to 199 give 0 to 39 steps, five times each, so the unload meets the delays of
        // Loop and the tween at different points of their run.
        driver.Step(round % 40);
        world.UnloadSceneAsync("Dialog");
        driver.Step();
        // The unload alone must end the wait: the component's subject completes when its lifetime
        // ends, which the waiter gets as StreamEnded.
        EXPECT_TRUE(waiter.IsCompleted());
    }
    // Linked tweens notice in the next tween stage, before they would write.
    driver.Step();
    EXPECT_EQ(outsideWaitsEnded, 200);
    EXPECT_EQ(Busy::Alive, 0);
    EXPECT_EQ(world.ObjectCount(), 0u);
    EXPECT_EQ(world.ComponentCount(), 0u);
    EXPECT_EQ(loop.Waits().Count(), 0u);
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

TEST_F(WorldTest, DestroyingAnObjectKillsItsTweensAndEndsItsSubscriptions)
{
    world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Portrait"); });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step();
    GameObject& portrait = *world.GetSceneByName("Novel")->RootObjects()[0];
    Subject<int> lines;
    int received = 0;
    bool tweenKilled = false;
    lines.Subscribe([&](int) { ++received; }).AddTo(portrait.GetLifetime());
    // The tween's setter writes through this pointer to memory that goes with the object; the
    // token link is what stops it.
    Transform* transform = &portrait.GetTransform();
    Tweens::To([transform] { return transform->LocalPosition; },
               [transform](const Vector3& p) { transform->LocalPosition = p; }, Vector3{0, 50, 0}, 1.0)
        .LinkTo(portrait.GetLifetime().Token())
        .OnKill([&] { tweenKilled = true; });
    driver.Step(10);
    lines.OnNext(1);
    world.Destroy(portrait);
    // At once, before the end of the frame.
    lines.OnNext(2);
    EXPECT_EQ(lines.SubscriberCount(), 0u);
    driver.Step();
    lines.OnNext(3);
    driver.Step(100);
    // Of the three values the first is counted; the second comes after the subscription ended with
    // the object.
    EXPECT_EQ(received, 1);
    // A linked tween is dropped without its kill action, since that action could reach into what
    // has died.
    EXPECT_FALSE(tweenKilled);
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

// A tween whose actions capture the component it is linked to: the
// component dies, and no action may run later into its freed memory.
struct Hopper : Component {
    int Hops = 0;
    void Start() override
    {
        Tweens::To([] { return 0.0f; }, [](const float&) {}, 1.0f, 5.0)
            .LinkTo(GetLifetime().Token())
            .OnComplete([this] { ++Hops; })
            .OnKill([this] { ++Hops; });
        // The inner tween has no link of its own; it must go silent through the sequence that
        // holds it.
        Sequence sequence;
        sequence.Append(Tweens::To([] { return 0.0f; }, [](const float&) {}, 1.0f, 5.0).OnKill([this] { ++Hops; }))
            .LinkTo(GetLifetime().Token());
    }
};

TEST_F(WorldTest, TweenActionsNeverRunAfterTheirObjectDied)
{
    world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Hopper").AddComponent<Hopper>(); });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step(3);
    // One for the plain tween and one for the sequence; the tween appended to the sequence is not
    // counted by itself.
    EXPECT_EQ(loop.Tweens().RunningCount(), 2u);
    world.Destroy(*world.GetSceneByName("Novel")->RootObjects()[0]);
    EXPECT_EQ(loop.Tweens().RunningCount(), 2u);  // dropped, collected next frame
    driver.Step(400);                             // the component's memory is gone
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
}

TEST_F(WorldTest, DestroyingOnlyAComponentAndInstantiatingTemplates)
{
    world.RegisterScene("Menu", [](Scene& scene) { scene.CreateObject("Menu"); });
    world.LoadSceneAsync("Menu", LoadMode::Additive);
    driver.Step();
    GameObject& menu = *world.GetSceneByName("Menu")->RootObjects()[0];
    ObjectTemplate item = [](GameObject& object) {
        object.GetTransform().LocalScale = {2, 2, 1};
        object.CreateChild("Picture").AddComponent<Recorder>("picture");
    };
    GameObject& first = world.Instantiate(item, menu, "Katana");
    world.Instantiate(item, menu, "Lantern");
    ASSERT_NE(menu.Find("Katana/Picture"), nullptr);
    EXPECT_EQ(first.GetTransform().LocalScale.X, 2);
    Recorder* picture = menu.Find("Lantern/Picture")->GetComponent<Recorder>();
    // Destroyed before a step has started it: StartComponents drops it from the pending list, and
    // TearDown takes it out of an object that lives on.
    world.Destroy(*picture);
    driver.Step();
    EXPECT_EQ(menu.Find("Lantern/Picture")->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(menu.Find("Lantern/Picture"), nullptr);
    // Two templates made two recorders; the one under Katana is left.
    EXPECT_EQ(world.ComponentCount(), 1u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Unwinding on cancellation, it builds on another root of its scene.
struct LateBuilder : Component {
    GameObject* Other = nullptr;
    void Start() override { Wait().Forget(); }
    Task<> Wait()
    {
        try {
            co_await Delay(100);
        } catch (const OperationCanceled&) {
            // Other is already flagged as dying, so the new component awakes and is destroyed at
            // once. The rethrow keeps the end of this task a cancellation.
            Other->CreateChild("Late").AddComponent<Recorder>("late");
            throw;
        }
    }
};

TEST_F(WorldTest, WhatIsBuiltOnADeadObjectWhileItEndsEndsToo)
{
    world.RegisterScene("Novel", [](Scene& scene) {
        // Created first, so the cancelling walk has already passed it when the builder's task
        // unwinds and adds to it.
        GameObject& first = scene.CreateObject("Backdrop");
        scene.CreateObject("Builder").AddComponent<LateBuilder>().Other = &first;
    });
    world.RegisterScene("Title", [](Scene& scene) { scene.CreateObject("Title").AddComponent<Recorder>("title"); });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step(2);
    world.LoadSceneAsync("Title", LoadMode::Single);
    driver.Step();
    // There is no start or update for late, as StartComponents drops destroyed entries. The title
    // entries follow in the same step, since the old scene ends before the new one is built.
    EXPECT_EQ(journal, (std::vector<std::string>{"late awake", "late destroy", "title awake", "title start", "title update"}));
    EXPECT_EQ(world.ComponentCount(), 1u);
    driver.Step(3);  // the start and update passes never meet the freed component
    EXPECT_EQ(world.ObjectCount(), 1u);
}

struct Speaker : Component {
    Subject<> Said;
};
struct Listener : Component {
    Speaker* From = nullptr;
    Recorder* Sibling = nullptr;
    Task<> _wait;
    void Start() override
    {
        // A task member started by a lambda: no owner among its parameters.
        _wait = Async([this]() -> Task<> {
            try {
                co_await NextValue(From->Said);
            } catch (const OperationCanceled&) {
                // Reads a component under another root, so it must run before that one is freed;
                // the journal also places it before that one's destroy hook.
                journal.push_back("unwound beside " + Sibling->Tag);
                throw;
            }
        });
    }
};

TEST_F(WorldTest, SubjectsAndTasksOfADyingSceneEndBeforeAnythingIsFreed)
{
    world.RegisterScene("Novel", [](Scene& scene) {
        GameObject& stage = scene.CreateObject("Stage");
        Recorder& portrait = stage.CreateChild("Portrait").AddComponent<Recorder>("portrait");
        Speaker& speaker = stage.AddComponent<Speaker>();
        // A root after Stage. Were roots ended one by one, Stage's subject would complete first
        // and this task would get StreamEnded, which it does not catch, instead of its
        // cancellation.
        Listener& listener = scene.CreateObject("Listener").AddComponent<Listener>();
        listener.From = &speaker;
        listener.Sibling = &portrait;
    });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step(2);
    Speaker* speaker = world.FindObjectOfType<Speaker>();
    bool outsideEnded = false;
    auto outside = Async([&]() -> Task<> {
        try {
            co_await NextValue(speaker->Said);
        } catch (const StreamEnded&) {
            outsideEnded = true;
        }
    });
    journal.clear();
    world.UnloadSceneAsync("Novel");
    driver.Step();
    EXPECT_TRUE(outsideEnded);
    EXPECT_EQ(journal, (std::vector<std::string>{"unwound beside portrait", "portrait destroy"}));
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(WorldTest, ASubjectOfAComponentCompletesTheMomentItDies)
{
    world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Stage").AddComponent<Speaker>(); });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step();
    Speaker* speaker = world.FindObjectOfType<Speaker>();
    auto wait = Async([&]() -> Task<> { co_await NextValue(speaker->Said); });
    world.Destroy(*speaker);
    // At once, and as the end of the stream, not as a cancellation.
    ASSERT_TRUE(wait.IsCompleted());
    EXPECT_FALSE(wait.IsCanceled());
    EXPECT_THROW(wait.Result(), StreamEnded);
}

// A world that ends (the program quits) unloads the scenes still loaded,
// and the log says so for each, the last loaded first.
TEST(WorldEnd, TheScenesStillLoadedAreLoggedAsUnloaded)
{
    LogCapture log;
    FrameLoop loop;
    DeterministicDriver driver{loop};
    {
        World world{loop};
        world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Novel"); });
        world.RegisterScene("Menu", [](Scene& scene) { scene.CreateObject("Menu"); });
        world.LoadSceneAsync("Novel", LoadMode::Additive);
        world.LoadSceneAsync("Menu", LoadMode::Additive);
        driver.Step();
    }
    std::vector<std::string> lines;
    for (const LogLine& line : log.Lines()) lines.push_back(line.Text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Scene loaded: Novel", "Scene loaded: Menu", "Scene unloaded: Menu",
                                               "Scene unloaded: Novel"}));
}

TEST_F(WorldTest, AnUnloadOfAReplacedSceneIsDone)
{
    LogCapture log;
    world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Novel"); });
    world.RegisterScene("GameRebooter", [](Scene& scene) { scene.CreateObject("Rebooter"); });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step();
    SceneOperation restart = world.LoadSceneAsync("GameRebooter", LoadMode::Single);
    // Asked in the same frame as the single load, when Novel is still loaded, so WasLoaded is
    // true. The load runs first and removes Novel; the unload then finds nothing and is done
    // without an error or a second log line.
    SceneOperation unload = world.UnloadSceneAsync("Novel");
    driver.Step();
    EXPECT_TRUE(unload.IsDone());
    EXPECT_EQ(unload.Error(), nullptr);
    // One line for each load and unload, nothing else.
    std::vector<std::string> lines;
    for (const LogLine& line : log.Lines()) lines.push_back(line.Text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Scene loaded: Novel", "Scene unloaded: Novel",
                                               "Scene loaded: GameRebooter"}));
    // An unload of a scene that was never there is still an error.
    SceneOperation never = world.UnloadSceneAsync("Menu");
    driver.Step();
    EXPECT_NE(never.Error(), nullptr);
}

TEST(WorldShutdown, DetachedTasksEndWhileTheWorldStillExists)
{
    FrameLoop loop;
    DeterministicDriver driver{loop};
    bool worldThere = false;
    {
        World world{loop};
        world.RegisterScene("Novel", [](Scene& scene) { scene.CreateObject("Novel"); });
        world.LoadSceneAsync("Novel", LoadMode::Additive);
        driver.Step();
        Async([&]() -> Task<> {
            try {
                co_await Delay(100);
            } catch (const OperationCanceled&) {
                worldThere = world.GetSceneByName("Novel") != nullptr;
            }
        }).Forget();
    }
    EXPECT_TRUE(worldThere);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

struct Faulty : Component {
    void Update() override { throw std::runtime_error("No chapter is loaded."); }
};

TEST_F(WorldTest, AHookThatThrowsIsLoggedWithItsPlaceAndTheOthersRun)
{
    LogCapture log;
    world.RegisterScene("Novel", [](Scene& scene) {
        // Created before the view, so in the update pass the throwing hook comes ahead of the one
        // that must still run.
        scene.CreateObject("Presenter").AddComponent<Faulty>();
        scene.CreateObject("View").AddComponent<Recorder>("view");
    });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step(3);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Update of \"Presenter\": No chapter is loaded."));
    // The first of the three steps already includes an update, as loading and starting happen
    // earlier in the same frame.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "view update"), 3);

    // A cancellation callback that throws does not keep the others back.
    CancellationSource source;
    bool second = false;
    CancellationRegistration first(source.Token(), [] { throw std::runtime_error("The dialog is gone."); });
    CancellationRegistration next(source.Token(), [&] { second = true; });
    source.Cancel();
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A cancellation callback: The dialog is gone."));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Work the world cannot see as the component's: a subject made after the
// component was built, and a task handed over by the scene builder.
struct LateOwned : Component {
    std::unique_ptr<Subject<>> Said;
    Task<> Pending;
    Recorder* Sibling = nullptr;
};

TEST_F(WorldTest, NothingResumesWhileTheWorldFreesAScene)
{
    world.RegisterScene("Novel", [](Scene& scene) {
        GameObject& root = scene.CreateObject("Stage");
        LateOwned& owned = root.AddComponent<LateOwned>();
        owned.Sibling = &root.CreateChild("Portrait").AddComponent<Recorder>("portrait");
        owned.Said = std::make_unique<Subject<>>();
        owned.Pending = Async([&owned]() -> Task<> {
            try {
                co_await Delay(100);
            } catch (const OperationCanceled&) {
                journal.push_back("unwound beside " + owned.Sibling->Tag);
                throw;
            }
        });
    });
    world.LoadSceneAsync("Novel", LoadMode::Additive);
    driver.Step(2);
    auto* owned = world.FindObjectOfType<LateOwned>();
    bool ended = false;
    auto outside = Async([&]() -> Task<> {
        try {
            co_await NextValue(*owned->Said);
        } catch (const StreamEnded&) {
            ended = world.ObjectCount() == 0;  // after the freeing
        }
    });
    journal.clear();
    world.UnloadSceneAsync("Novel");
    driver.Step();
    EXPECT_TRUE(ended);
    // The handed-over task was torn down with the scene, never resumed into it.
    EXPECT_EQ(journal, (std::vector<std::string>{"portrait destroy"}));
    EXPECT_EQ(loop.Waits().Count(), 0u);
}

}  // namespace
}  // namespace engine

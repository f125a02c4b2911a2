#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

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
    static inline int Alive = 0;
    Subject<> Clicks;
    float Alpha = 0;
    Busy() { ++Alive; }
    ~Busy() override { --Alive; }
    void Start() override
    {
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
    driver.Step();
    ASSERT_TRUE(load.IsDone());
    ASSERT_NE(world.GetSceneByName("Title"), nullptr);
    EXPECT_EQ(world.ActiveScene()->Name(), "Title");
    Recorder* recorder = world.FindObjectOfType<Recorder>();
    ASSERT_NE(recorder, nullptr);
    driver.Step();
    world.Destroy(recorder->Object());
    // Gone for searches at once, torn down at the end of the frame.
    EXPECT_EQ(world.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"a awake", "a start", "a update", "a update"}));
    driver.Step();
    EXPECT_EQ(journal.back(), "a destroy");
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(WorldTest, SingleLoadReplacesEverythingButPersistentObjects)
{
    world.RegisterScene("GameInitializer", [](Scene& scene) {
        GameObject& ads = scene.CreateObject("Ads");
        ads.AddComponent<Recorder>("ads");
        scene.GetWorld().DontDestroyOnLoad(ads);
        scene.CreateObject("Start").AddComponent<Recorder>("start");
    });
    world.RegisterScene("Title", [](Scene& scene) { scene.CreateObject("Title").AddComponent<Recorder>("title"); });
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
    for (Recorder* r : recorders) tags.push_back(r->Tag + (r->Object().GetScene().Name() == "DontDestroyOnLoad" ? "*" : ""));
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"ads*", "ads*", "start"}));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "title destroy"), journal.end());
}

TEST_F(WorldTest, ErrorsOfSceneOperationsReachTheAwaiter)
{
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
            } catch (const OperationCanceled&) {
                ++outsideWaitsEnded;
            }
        });
        driver.Step(round % 40);
        world.UnloadSceneAsync("Dialog");
        driver.Step();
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
    Transform* transform = &portrait.GetTransform();
    Tweens::To([transform] { return transform->LocalPosition; },
               [transform](const Vector3& p) { transform->LocalPosition = p; }, Vector3{0, 50, 0}, 1.0)
        .LinkTo(portrait.GetLifetime().Token())
        .OnKill([&] { tweenKilled = true; });
    driver.Step(10);
    lines.OnNext(1);
    world.Destroy(portrait);
    driver.Step();
    lines.OnNext(2);
    driver.Step(100);
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(tweenKilled);
    EXPECT_EQ(lines.SubscriberCount(), 0u);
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
    world.Destroy(*picture);
    driver.Step();
    EXPECT_EQ(menu.Find("Lantern/Picture")->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(menu.Find("Lantern/Picture"), nullptr);
    EXPECT_EQ(world.ComponentCount(), 1u);
}

}  // namespace
}  // namespace engine

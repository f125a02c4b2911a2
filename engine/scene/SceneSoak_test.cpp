// A thousand scene loads and unloads with work crossing the scenes: tasks
// of one scene waiting on streams and objects of another, tweens linked
// across, subscriptions both ways, checked references kept over the
// unloads, single-mode loads replacing everything in the middle of it.
// Run under the sanitizer build, any use of freed memory fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Stream.h"
#include "engine/core/Tween.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

struct Counter {
    static inline int Alive = 0;
    static inline long long Heard = 0;
};

// A screen's controller: waits on its own button and on the other screen's,
// tweens, subscribes, and keeps a reference to the other screen.
struct Screen : Component {
    Subject<int> Button;
    ReactiveProperty<int> Page{0};
    float Alpha = 0;
    int Heard = 0;
    Ref<Screen> Other;
    Screen() { ++Counter::Alive; }
    ~Screen() override
    {
        --Counter::Alive;
        Counter::Heard += Heard;
    }

    void Start() override
    {
        Tweens::To([this] { return Alpha; }, [this](const float& a) { Alpha = a; }, 1.0f, 0.2)
            .SetLoops(-1, LoopType::Yoyo)
            .LinkTo(GetLifetime().Token())
            .OnKill([this] { ++Heard; });
        Page.Subscribe([this](int page) { Heard += page; }).AddTo(GetLifetime());
        Loop().Forget();
        // A lambda started here belongs to this screen.
        Tasks().Run([this]() -> Task<> {
            for (;;) {
                co_await Delay(0.05);
                Page.SetValue(Page.Value() + 1);
            }
        });
    }
    void Update() override
    {
        if (Screen* other = Other.Get()) {
            other->Button.OnNext(1);
        }
    }
    void OnDestroy() override
    {
        // Reaches across at the moment of death: the other screen is either
        // alive or already ended, never freed.
        if (Screen* other = Other.Get()) {
            other->Button.OnNext(2);
        }
    }
    Task<> Loop()
    {
        for (;;) {
            try {
                co_await NextValue(Button);
                ++Heard;
                if (Screen* other = Other.Get()) {
                    // Waiting on the other screen's stream: it may vanish.
                    Task<int> click = FirstAsync(other->Button.AsObservable());
                    co_await WhenAny(click);
                }
            } catch (const StreamEnded&) {
                ++Heard;
            }
            co_await Yield();
        }
    }
};

// A plain piece of the screen with a tween written into a sibling.
struct Portrait : Component {
    Vector3 Position;
    void Start() override
    {
        Tweens::To([this] { return Position; }, [this](const Vector3& p) { Position = p; }, Vector3{0, 10, 0}, 0.3)
            .SetTarget(GetLifetime().Token());
    }
};

void BuildScreen(Scene& scene)
{
    GameObject& root = scene.CreateObject(scene.Name());
    root.AddComponent<Screen>();
    GameObject& child = root.CreateChild("Portrait");
    child.AddComponent<Portrait>();
    child.CreateChild("Shadow").AddComponent<Portrait>();
}

TEST(SceneSoak, AThousandLoadsAndUnloadsWithWorkCrossingThem)
{
    LogCapture log;
    FrameLoop loop;
    DeterministicDriver driver{loop};
    World world{loop};
    world.RegisterScene("Title", BuildScreen);
    world.RegisterScene("Menu", BuildScreen);
    world.RegisterScene("Novel", BuildScreen);
    world.RegisterScene("GameRebooter", [](Scene& scene) { scene.CreateObject("Rebooter"); });

    int loads = 0;
    int unloads = 0;
    int outsideEnded = 0;
    std::vector<Task<>> outside;
    // Someone outside every scene watches a screen's button.
    auto watch = [&](Screen* screen) {
        Ref<Screen> ref = screen;
        outside.push_back(Async([&, ref]() -> Task<> {
            try {
                while (ref) {
                    co_await NextValue(ref->Button);
                }
            } catch (const StreamEnded&) {
            }
            ++outsideEnded;
        }));
    };

    int rounds = 0;
    for (int round = 0; loads < 1000; ++round, ++rounds) {
        SceneOperation title = world.LoadSceneAsync("Title", LoadMode::Additive);
        SceneOperation menu = world.LoadSceneAsync("Menu", LoadMode::Additive);
        loads += 2;
        driver.Step(2);
        ASSERT_TRUE(title.IsDone() && menu.IsDone());
        auto* a = world.GetSceneByName("Title")->RootObjects()[0]->GetComponent<Screen>();
        auto* b = world.GetSceneByName("Menu")->RootObjects()[0]->GetComponent<Screen>();
        a->Other = b;
        b->Other = a;
        watch(a);
        watch(b);
        // Subscriptions across: the title listens to the menu's pages.
        b->Page.Subscribe([a](int page) { a->Heard += page; }).AddTo(a->GetLifetime());
        // A tween linked to one screen writes into the other.
        Tweens::To([b] { return b->Alpha; }, [b](const float& v) { b->Alpha = v; }, 0.5f, 0.5)
            .LinkTo(a->GetLifetime().Token())
            .SetTarget(b->GetLifetime().Token());
        driver.Step(round % 7);

        switch (round % 4) {
        case 0:  // unload one, then the other a frame later
            world.UnloadSceneAsync("Menu");
            driver.Step();
            world.UnloadSceneAsync("Title");
            unloads += 2;
            break;
        case 1:  // both in the same frame
            world.UnloadSceneAsync("Title");
            world.UnloadSceneAsync("Menu");
            unloads += 2;
            break;
        case 2:  // a restart replaces both, and an unload asked for meanwhile is done
            world.LoadSceneAsync("GameRebooter", LoadMode::Single);
            world.UnloadSceneAsync("Title");
            ++loads;
            unloads += 2;
            driver.Step();
            world.UnloadSceneAsync("GameRebooter");
            ++unloads;
            break;
        case 3:  // destroyed object by object, a third scene loaded meanwhile
            world.Destroy(a->Object());
            world.LoadSceneAsync("Novel", LoadMode::Additive);
            ++loads;
            driver.Step();
            world.Destroy(b->Object());
            world.UnloadSceneAsync("Novel");
            world.UnloadSceneAsync("Title");
            world.UnloadSceneAsync("Menu");
            unloads += 3;
            break;
        }
        driver.Step(2);
        ASSERT_TRUE(world.LoadedScenes().empty()) << "round " << round;
        if (outside.size() > 64) {
            outside.clear();
        }
    }
    outside.clear();
    driver.Step(2);

    EXPECT_GE(loads, 1000);
    EXPECT_GE(unloads, 1000);
    EXPECT_EQ(Counter::Alive, 0);
    EXPECT_EQ(world.ObjectCount(), 0u);
    EXPECT_EQ(world.ComponentCount(), 0u);
    EXPECT_EQ(loop.Waits().Count(), 0u);
    EXPECT_EQ(loop.Tweens().RunningCount(), 0u);
    // Every outside watcher ended when its screen went, none hangs.
    EXPECT_EQ(outsideEnded, 2 * rounds);
    EXPECT_GT(Counter::Heard, 1000);
    std::printf("soak: %d loads, %d unloads, %llu frames, %d outside waits ended, %lld deliveries\n", loads, unloads,
                static_cast<unsigned long long>(loop.Time().FrameCount), outsideEnded, Counter::Heard);
    for (const LogLine& line : log.Lines()) {
        EXPECT_NE(line.Level, LogLevel::Error) << line.Text;
    }
}

}  // namespace
}  // namespace engine

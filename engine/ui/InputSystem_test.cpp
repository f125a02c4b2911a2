#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness and colours

// Writes down what a drag handler is told.
class DragRecorder : public Component, public DragHandler, public WheelHandler {
public:
    std::vector<std::string> Calls;
    Vector2 Moved;
    Vector2 Wheeled;

    void OnBeginDrag(const PointerEvent& event) override
    {
        Calls.push_back("begin");
        // Every test that drags a recorder has to press at exactly (100, 100), or this check
        // fails.
        EXPECT_EQ(event.PressPosition, (Vector2{100, 100}));
    }
    void OnDrag(const PointerEvent& event) override
    {
        Calls.push_back("drag");
        // Summing the deltas makes a lost or doubled move show up as a wrong total.
        Moved = Moved + event.Delta;
    }
    void OnEndDrag(const PointerEvent&) override { Calls.push_back("end"); }
    void OnWheel(const WheelEvent& event) override { Wheeled = Wheeled + event.Amount; }
};

// The row covers the top 200 pixels of the list and the background all 1000, so (100, 100) lands
// on the row and its button, and (100, 300) on the background. Both are children of the list, so
// either way the nearest handler is the recorder.
struct ListFixture {
    UiHarness ui;
    GameObject& list = ui.AddBox("List", {0, 0, 1080, 1000});
    DragRecorder& recorder = list.AddComponent<DragRecorder>();
    Image& background = ui.AddImage("Background", {0, 0, 1080, 1000}, {0.1f, 0.1f, 0.1f, 1}, &list);
    Image& row = ui.AddImage("Row", {0, 0, 1080, 200}, {1, 1, 1, 1}, &list);
    Button& button = row.Object().AddComponent<Button>();
    int clicks = 0;
    // Declared last, so it is destroyed before the counter it writes to and before the harness.
    // The lambda holds this, so a fixture must stay where it was built.
    Disposable subscription = button.OnClickAsObservable().Subscribe([this](Unit) { ++clicks; });

    // One frame runs before any input, so a test's first event meets a scene that has already been
    // stepped.
    ListFixture() { ui.Driver().Step(); }
};

TEST(UiInputTest, APressThatMovesFarEnoughBecomesADragOfTheNearestHandler)
{
    ListFixture f;
    InputSystem& input = f.ui.Input();
    // A small wobble is still a click.
    input.PointerDown({100, 100});
    // The move is (5, 10), about 11.2 pixels long, which has to stay under the drag threshold.
    input.PointerMove({105, 110});
    input.PointerUp({105, 110});
    EXPECT_EQ(f.clicks, 1);
    EXPECT_TRUE(f.recorder.Calls.empty());

    input.PointerDown({100, 100});
    EXPECT_TRUE(f.button.IsPressed());
    // 40 pixels is past the threshold, so this single move sends both OnBeginDrag and the first
    // OnDrag.
    input.PointerMove({100, 140});
    EXPECT_TRUE(input.IsDragging());
    EXPECT_FALSE(f.button.IsPressed()) << "a drag cancels the press";
    input.PointerMove({100, 300});
    input.PointerUp({100, 300});
    EXPECT_EQ(f.clicks, 1) << "a drag is no click, even when it ends on the button";
    EXPECT_EQ(f.recorder.Calls, (std::vector<std::string>{"begin", "drag", "drag", "end"}));
    // The first delta is the 40 pixels from the press and the second the 160 from y 140 to 300,
    // 200 in all.
    EXPECT_EQ(f.recorder.Moved, (Vector2{0, 200})) << "the deltas add up to the whole way";
    EXPECT_FALSE(input.IsDragging());
}

TEST(UiInputTest, AHandlerDestroyedDuringADragHearsNothingMore)
{
    ListFixture f;
    InputSystem& input = f.ui.Input();
    input.PointerDown({100, 100});
    input.PointerMove({100, 200});
    // One move gave "begin" and "drag". The count is read here because the recorder may not be
    // touched once its object is destroyed.
    ASSERT_EQ(f.recorder.Calls.size(), 2u);
    f.ui.GetWorld().Destroy(f.list);
    f.ui.Driver().Step();  // the memory is gone now
    // The drag was still open when its handler went away, so these two calls must neither reach
    // the old recorder nor leave the input system dragging.
    input.PointerMove({100, 300});
    input.PointerUp({100, 300});
    EXPECT_FALSE(input.IsDragging());
}

TEST(UiInputTest, HoldingStillIsALongPressThatReplacesTheClickOnlyWhenListenedTo)
{
    ListFixture f;
    InputSystem& input = f.ui.Input();
    // Nobody listens: a long hold is still a click.
    input.PointerDown({100, 100});
    // 20 steps are a third of a second, so 45 are three quarters: long enough for a hold, as the
    // second half of the test shows.
    f.ui.Driver().Step(45);
    input.PointerUp({100, 100});
    EXPECT_EQ(f.clicks, 1);

    int holds = 0;
    // The listener sits on the row's image, the same object as the button, so one press could be
    // either a hold or a click.
    Disposable listening = f.row.OnLongPressAsObservable().Subscribe([&](Unit) { ++holds; });
    input.PointerDown({100, 100});
    f.ui.Driver().Step(20);
    EXPECT_EQ(holds, 0) << "a third of a second is not a hold";
    input.PointerUp({100, 100});
    EXPECT_EQ(f.clicks, 2);

    input.PointerDown({100, 100});
    f.ui.Driver().Step(45);
    EXPECT_EQ(holds, 1) << "once per press";
    input.PointerUp({100, 100});
    EXPECT_EQ(f.clicks, 2) << "the hold took the press";

    // A drag is no hold.
    input.PointerDown({100, 100});
    input.PointerMove({100, 400});
    // The pointer stays down for the full hold time, but the move of 300 pixels has already made
    // the press a drag.
    f.ui.Driver().Step(45);
    input.PointerUp({100, 400});
    EXPECT_EQ(holds, 1);
}

TEST(UiInputTest, RightClicksWheelsMovesAndKeysReachTheirStreams)
{
    // The events below go through SDL's own queue, which needs this subsystem. The inner block
    // ends the fixture's life before the subsystem is shut down.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    {
        // 540 x 960: one output pixel is two canvas pixels.
        ListFixture f;
        InputSystem& input = f.ui.Input();
        int rightClicks = 0;
        Disposable right = f.row.OnRightClickAsObservable().Subscribe([&](Unit) { ++rightClicks; });
        std::vector<Vector2> moves;
        Disposable moving = input.OnPointerMoveAsObservable().Subscribe([&](const PointerEvent& e) {
            moves.push_back(e.Position);
        });
        std::vector<KeyEvent> keys;
        Disposable typing = input.OnKeyAsObservable().Subscribe([&](const KeyEvent& e) { keys.push_back(e); });
        int backs = 0;
        Disposable back = input.OnBackAsObservable().Subscribe([&](Unit) { ++backs; });

        auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = 50;
        event.motion.y = 60;
        push(event);
        event = {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_RIGHT;
        event.button.x = 50;
        event.button.y = 60;
        push(event);
        // The rest of the event is kept from the press, so the release has the same button and
        // position.
        event.type = SDL_MOUSEBUTTONUP;
        push(event);
        event = {};
        event.type = SDL_MOUSEWHEEL;
        // Both fields carry the same amount, so the expected -2 holds whichever is read. The event
        // is given no position: the pointer is still over the row from the events before it.
        event.wheel.y = -2;
        event.wheel.preciseY = -2;
        push(event);
        for (SDL_Keycode key : {SDLK_a, SDLK_AC_BACK, SDLK_ESCAPE}) {
            event = {};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = key;
            push(event);
        }
        // The event still holds the Escape press from the loop's last round, so this queues a
        // fourth key event that differs only in being a repeat.
        event.key.repeat = 1;
        push(event);
        f.ui.Driver().Step();

        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], (Vector2{100, 120}));
        EXPECT_EQ(rightClicks, 1);
        EXPECT_EQ(f.clicks, 0) << "the right button presses no button";
        EXPECT_EQ(f.recorder.Wheeled, (Vector2{0, -2})) << "the wheel reaches the handler above the row";
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_EQ(keys[0].Key, SDLK_a);
        EXPECT_TRUE(keys[3].Repeat);
        EXPECT_EQ(backs, 2) << "the back key and Escape, not the repeat";
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(UiInputTest, AnInvisibleGroupTakesNoClicksDragsOrWheel)
{
    ListFixture f;
    // A transparent cover over the list, in an alpha-0 group.
    GameObject& cover = f.ui.AddBox("Cover", {0, 0, 1080, 1920});
    auto& group = cover.AddComponent<CanvasGroup>();
    GameObject& coverList = f.ui.AddBox("CoverList", {0, 0, 1080, 1920}, &cover);
    auto& coverRecorder = coverList.AddComponent<DragRecorder>();
    Image& shield = f.ui.AddImage("Shield", {0, 0, 1080, 1920}, Color::White(), &coverList);
    f.ui.Driver().Step();
    // Shows that the cover really lies over the list while it is visible, so what follows is due
    // to the alpha alone.
    EXPECT_EQ(PickClickTarget({100, 100}), &shield);

    group.SetAlpha(0);
    f.ui.Driver().Step();
    InputSystem& input = f.ui.Input();
    input.PointerDown({100, 100});
    input.PointerMove({100, 300});
    input.PointerUp({100, 300});
    // The pointer was left at (100, 300), below the row, so the wheel starts from the background
    // and still finds the list's recorder.
    input.Wheel({0, 1});
    EXPECT_TRUE(coverRecorder.Calls.empty());
    // One move past the threshold makes three calls: begin, drag and end.
    EXPECT_EQ(f.recorder.Calls.size(), 3u) << "the list below took the drag";
    EXPECT_EQ(f.recorder.Wheeled, (Vector2{0, 1}));
    f.ui.Click({100, 100});
    EXPECT_EQ(f.clicks, 1);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(UiInputTest, MinimisingTheWindowIsSeenUntilItIsRestored)
{
    testing::UiHarness ui;
    InputSystem& input = ui.Input();
    auto window = [&](SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(id);
        // Handed over directly instead of queued, so neither SDL's event subsystem nor a step is
        // needed.
        input.HandleEvent(event);
    };
    EXPECT_FALSE(input.IsWindowMinimized());
    window(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(input.IsWindowMinimized());
    window(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_TRUE(input.IsWindowMinimized()) << "an exposure is no restore";
    window(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(input.IsWindowMinimized());
    // Hiding counts as minimised too, and SHOWN ends it as RESTORED ends the other.
    window(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_TRUE(input.IsWindowMinimized());
    window(SDL_WINDOWEVENT_SHOWN);
    EXPECT_FALSE(input.IsWindowMinimized());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A flood of input is taken a bounded number of events a frame, in order,
// with a run of moves handled as its last: every frame still ends.
TEST(UiInputTest, AFloodOfEventsIsSpreadOverFramesWithMovesCoalesced)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    {
        ListFixture f;
        InputSystem& input = f.ui.Input();
        std::vector<SDL_Keycode> keys;
        Disposable typing = input.OnKeyAsObservable().Subscribe([&](const KeyEvent& e) { keys.push_back(e.Key); });
        std::vector<Vector2> moves;
        Disposable moving = input.OnPointerMoveAsObservable().Subscribe([&](const PointerEvent& e) {
            moves.push_back(e.Position);
        });
        auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); };
        auto motion = [](int x, int y) {
            SDL_Event event{};
            event.type = SDL_MOUSEMOTION;
            event.motion.x = x;
            event.motion.y = y;
            return event;
        };

        // Ten frames' worth of key repeats: one frame takes its share only.
        const int flood = 10 * InputSystem::MaxEventsPerFrame;
        for (int i = 0; i < flood; ++i) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = SDLK_a + i % 26;
            event.key.repeat = 1;
            push(event);
        }
        f.ui.Driver().Step();
        EXPECT_EQ(keys.size(), static_cast<std::size_t>(InputSystem::MaxEventsPerFrame));
        f.ui.Driver().Step(9);
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(flood)) << "nothing is lost, only later";
        for (int i = 0; i < flood; ++i) {
            ASSERT_EQ(keys[i], SDLK_a + i % 26) << "in the order they came, at " << i;
        }

        // Moves, a click on the button between them, more moves.
        for (int i = 0; i < flood; ++i) {
            push(motion(10 + i % 500, 20));
        }
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = SDL_BUTTON_LEFT;
        press.button.x = 50;
        press.button.y = 50;
        push(press);
        press.type = SDL_MOUSEBUTTONUP;
        push(press);
        for (int i = 0; i < 3; ++i) {
            push(motion(300 + i, 400));
        }
        f.ui.Driver().Step();
        EXPECT_EQ(moves.size(), 1u) << "a frame's run of moves is one move";
        f.ui.Driver().Step(10);
        EXPECT_EQ(f.clicks, 1) << "the click between the moves still lands, at its own place";
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back(), (Vector2{604, 800})) << "the last move is where the pointer is";
        EXPECT_LE(moves.size(), 14u);
        EXPECT_EQ(input.PointerPosition(), (Vector2{604, 800}));
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace engine

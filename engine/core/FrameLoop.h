#pragma once
// The frame loop.
//
// Everything in the engine and the game runs on the frame loop's thread.
// Code above the core reaches its loop through what it works on (a
// component's world: World::Loop()). Current() is the core's own ambient
// loop, the last one made and still alive, for what is called from anywhere
// in a frame without an owner at hand: the waits of a coroutine (Delay,
// Yield, WaitUntil), the tween builders, detached tasks and ThrottleFirst.
// It is kept by the loop's constructor and destructor; nothing sets it. Each call of RunFrame(dt) is one
// frame, and a frame runs these stages in this order:
//
//   1. Input        pointer and key events become clicks (presentation layer).
//   2. EarlyUpdate  scene operations requested earlier complete, new
//                   components get their start hook (scene layer).
//   3. Update       first the waits: delays, frame waits, yields and
//                   predicates resume their tasks, in the order they were
//                   registered; then component updates.
//   4. Tweens       every running tween advances by the frame's game time.
//   5. LateUpdate   component late updates, camera selection.
//   6. Render       drawn only if something asked for a redraw.
//   7. EndOfFrame   the memory of objects destroyed during the frame is freed
//                   (they ended at the moment they were destroyed), stores
//                   are flushed.
//
// Promises a component may rely on:
// - The clock is sampled once per frame: Time() is constant during a frame.
//   Game time advances by dt × TimeScale, unscaled time by dt.
// - A wait registered during frame N is first examined in frame N + 1; so a
//   1 s delay registered at frame 0 ends in the update stage of frame 60 at
//   60 frames a second, and a yield resumes in the next frame's update.
// - Waits that finish because a stream published or a token was cancelled
//   do not wait for the update stage: they continue synchronously inside
//   the publish or cancel call.
// - A tween created during frame N first advances in frame N + 1.
//
// Stages other than waits and tweens are callbacks that the layers above
// register; the core has no idea what a scene or a window is.
//
// Sleeping. Between frames the real-time driver asks SecondsUntilDue() how
// long nothing can happen without outside input, and when that is longer
// than a frame it blocks (on the window's event queue) until then, an event,
// or a Notify() of the loop's WakeSignal, which any thread may call. A frame
// is due at once after an active frame (one that asked for a redraw, ended a
// wait, or had NoteActivity() called: input handled, queued work run), and
// while a tween runs, a frame wait is parked or a work probe reports work.
// Time waits and due probes give their own times. A predicate wait is looked
// at in every frame that runs, and frames keep running while they are
// active, so a predicate must turn true through what frames do (a stream, a
// tween, input), not by the clock or another thread alone. The
// deterministic driver never sleeps and ignores all this.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class TweenRunner;

enum class FrameStage { Input, EarlyUpdate, Update, Tweens, LateUpdate, Render, EndOfFrame };

struct FrameTime {
    double Time = 0;               // game time, seconds, scaled
    double UnscaledTime = 0;       // seconds since the loop started
    double DeltaTime = 0;          // this frame's game time step
    double UnscaledDeltaTime = 0;  // this frame's real step
    std::uint64_t FrameCount = 0;  // 1 in the first frame
};

enum class TimeKind { Scaled, Unscaled };

namespace detail {

class WaitScheduler;

// A wait parked in the scheduler. Owned (embedded) by an awaiter in a
// coroutine frame; it unlinks itself when that awaiter is destroyed.
struct ScheduledWait {
    enum class Kind { Seconds, Frames, Until };

    ScheduledWait* Previous = nullptr;
    ScheduledWait* Next = nullptr;
    WaitScheduler* Scheduler = nullptr;
    std::uint64_t RegisteredFrame = 0;
    Kind WaitKind = Kind::Frames;
    TimeKind Clock = TimeKind::Scaled;
    double RemainingSeconds = 0;
    std::uint64_t TargetFrame = 0;
    const std::function<bool()>* Predicate = nullptr;
    std::exception_ptr Error;  // a predicate that threw
    void (*Fire)(ScheduledWait*) = nullptr;
    void* Context = nullptr;

    bool IsScheduled() const { return Scheduler != nullptr; }
};

class WaitScheduler {
public:
    WaitScheduler() = default;
    WaitScheduler(const WaitScheduler&) = delete;
    WaitScheduler& operator=(const WaitScheduler&) = delete;
    ~WaitScheduler();

    void Add(ScheduledWait& wait, std::uint64_t currentFrame);
    void Remove(ScheduledWait& wait);
    // Returns how many waits ended.
    std::size_t Run(const FrameTime& time);
    std::size_t Count() const { return _count; }
    // Real seconds until the first time wait may end: 0 when a frame wait
    // is parked; predicate waits do not count (see "Sleeping").
    double SecondsUntilDue(double timeScale) const;

private:
    ScheduledWait* _first = nullptr;
    ScheduledWait* _last = nullptr;
    // The next node the running pass will visit; Remove keeps it valid.
    ScheduledWait* _cursor = nullptr;
    std::size_t _count = 0;
};

struct DetachedTaskList;

}  // namespace detail

// Wakes a sleeping frame loop from any thread. Notify() runs the forwarder
// (the application pushes an event into the window's queue with it, which
// ends a wait there) and ends a WaitFor() in progress; a Notify() that comes
// while nobody waits ends the next WaitFor() at once.
class WakeSignal {
public:
    void Notify();
    // Blocks up to `seconds` or until notified; true when notified.
    bool WaitFor(double seconds);
    // Set on the frame-loop thread before other threads may notify.
    void SetForwarder(std::function<void()> forwarder);
    std::uint64_t NotifyCount() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _forwarder;
    bool _pending = false;
    std::uint64_t _count = 0;
};

class FrameLoop {
public:
    FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    ~FrameLoop();

    static FrameLoop& Current();
    static FrameLoop* TryCurrent();

    const FrameTime& Time() const { return _time; }
    double TimeScale() const { return _timeScale; }
    void SetTimeScale(double scale) { _timeScale = scale; }

    // Runs one frame whose real duration was `unscaledDeltaSeconds`.
    void RunFrame(double unscaledDeltaSeconds);

    // Registers a callback for a stage; callbacks of one stage run by
    // ascending order, then in registration order. Returns an id.
    int AddStageCallback(FrameStage stage, std::function<void()> callback, int order = 0);
    void RemoveStageCallback(int id);

    // Something changed on screen; the next render stage draws.
    void RequestRedraw()
    {
        _redrawRequested = true;
        _activeThisFrame = true;
    }
    // Something happened that waiting code may look at (input, queued work):
    // the next frame is due at once.
    void NoteActivity() { _activeThisFrame = true; }
    bool IsRedrawRequested() const { return _redrawRequested; }
    void ClearRedrawRequest() { _redrawRequested = false; }

    // Whether anything could still happen without outside input: a parked
    // wait, a running tween, or work that a layer reports (for example a
    // scene load in progress). Test drivers use it to report deadlocks.
    bool HasPendingWork() const;
    int AddWorkProbe(std::function<bool()> hasWork);
    void RemoveWorkProbe(int id);

    // Real seconds from now until the next frame has something to do without
    // outside input (see "Sleeping" above): 0 for at once, infinity when
    // nothing is due at all.
    double SecondsUntilDue() const;
    // A layer's own next due time in real seconds (infinity for none), for
    // what runs by time outside waits and tweens (sounds, long presses).
    int AddDueProbe(std::function<double()> secondsUntilDue);
    void RemoveDueProbe(int id);
    // Shared so that other threads may keep it beyond the loop's life.
    const std::shared_ptr<WakeSignal>& Wake() const { return _wake; }

    detail::WaitScheduler& Waits() { return _waits; }
    TweenRunner& Tweens() { return *_tweens; }
    detail::DetachedTaskList& DetachedTasks() { return *_detached; }
    bool IsRunningFrame() const { return _runningFrame; }

private:
    struct StageCallback {
        int Id;
        FrameStage Stage;
        int Order;
        std::function<void()> Callback;
    };
    void RunStage(FrameStage stage);

    FrameTime _time;
    double _timeScale = 1;
    bool _redrawRequested = true;
    bool _runningFrame = false;
    // The last frame run (or the time since) was active: see "Sleeping".
    bool _activeThisFrame = true;
    detail::WaitScheduler _waits;
    std::unique_ptr<TweenRunner> _tweens;
    std::unique_ptr<detail::DetachedTaskList> _detached;
    std::vector<StageCallback> _callbacks;
    std::vector<std::pair<int, std::function<bool()>>> _probes;
    std::vector<std::pair<int, std::function<double()>>> _dueProbes;
    std::shared_ptr<WakeSignal> _wake = std::make_shared<WakeSignal>();
    int _nextId = 1;
    FrameLoop* _previous = nullptr;
};

}  // namespace engine

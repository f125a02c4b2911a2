#pragma once
// The frame loop.
//
// One FrameLoop exists at a time (FrameLoop::Current()); everything in the
// engine and the game runs on its thread. Each call of RunFrame(dt) is one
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

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
    void Run(const FrameTime& time);
    std::size_t Count() const { return _count; }

private:
    ScheduledWait* _first = nullptr;
    ScheduledWait* _last = nullptr;
    // The next node the running pass will visit; Remove keeps it valid.
    ScheduledWait* _cursor = nullptr;
    std::size_t _count = 0;
};

struct DetachedTaskList;

}  // namespace detail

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
    void RequestRedraw() { _redrawRequested = true; }
    bool IsRedrawRequested() const { return _redrawRequested; }
    void ClearRedrawRequest() { _redrawRequested = false; }

    // Whether anything could still happen without outside input: a parked
    // wait, a running tween, or work that a layer reports (for example a
    // scene load in progress). Test drivers use it to report deadlocks.
    bool HasPendingWork() const;
    int AddWorkProbe(std::function<bool()> hasWork);
    void RemoveWorkProbe(int id);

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
    detail::WaitScheduler _waits;
    std::unique_ptr<TweenRunner> _tweens;
    std::unique_ptr<detail::DetachedTaskList> _detached;
    std::vector<StageCallback> _callbacks;
    std::vector<std::pair<int, std::function<bool()>>> _probes;
    int _nextId = 1;
    FrameLoop* _previous = nullptr;
};

}  // namespace engine

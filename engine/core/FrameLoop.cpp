#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "engine/core/Task.h"
#include "engine/core/Tween.h"

namespace engine {
namespace detail {
namespace {
// A delay ends when what is left of it is below this; sums of 1/60 are not
// exact, durations often come from floats (0.1f is not 0.1), and a 1 s
// delay must end on the 60th frame, not the 61st.
constexpr double DelayTolerance = 1e-6;
}  // namespace

WaitScheduler::~WaitScheduler()
{
    // Awaiters still parked belong to frames that outlive the loop; let them
    // know they are no longer scheduled so their destructors leave us alone.
    for (ScheduledWait* node = _first; node != nullptr;) {
        ScheduledWait* next = node->Next;
        node->Previous = node->Next = nullptr;
        node->Scheduler = nullptr;
        node = next;
    }
}

// Appends at the tail, so waits that are due in the same frame end in the order they were added.
// The list links the caller's object without owning it: the wait must not be in a list already and
// must stay at its address until removed.
void WaitScheduler::Add(ScheduledWait& wait, std::uint64_t currentFrame)
{
    wait.Scheduler = this;
    wait.RegisteredFrame = currentFrame;
    wait.Previous = _last;
    wait.Next = nullptr;
    if (_last != nullptr) {
        _last->Next = &wait;
    } else {
        _first = &wait;
    }
    _last = &wait;
    ++_count;
}

void WaitScheduler::Remove(ScheduledWait& wait)
{
    // Makes a second removal harmless: a wait that has ended, or whose scheduler has gone, no
    // longer points here.
    if (wait.Scheduler != this) {
        return;
    }
    // Run may be in the middle of firing another wait. If the one removed here is the next it
    // would visit, the walk must step past it or it would follow a dead node.
    if (_cursor == &wait) {
        _cursor = wait.Next;
    }
    if (wait.Previous != nullptr) {
        wait.Previous->Next = wait.Next;
    } else {
        _first = wait.Next;
    }
    if (wait.Next != nullptr) {
        wait.Next->Previous = wait.Previous;
    } else {
        _last = wait.Previous;
    }
    wait.Previous = wait.Next = nullptr;
    wait.Scheduler = nullptr;
    --_count;
}

double WaitScheduler::SecondsUntilDue(double timeScale) const
{
    double due = std::numeric_limits<double>::infinity();
    for (const ScheduledWait* node = _first; node != nullptr; node = node->Next) {
        if (node->WaitKind == ScheduledWait::Kind::Until) {
            // A predicate has no known time, so it does not hold the driver awake; it is simply
            // tested again in whichever frame runs next.
            continue;
        }
        if (node->WaitKind == ScheduledWait::Kind::Frames) {
            return 0;
        }
        double left = std::max(0.0, node->RemainingSeconds);
        if (node->Clock == TimeKind::Scaled) {
            if (timeScale <= 0) {
                continue;
            }
            // Converts game time to real time: 2 s left at a time scale of 0.5 is 4 s of blocking.
            left /= timeScale;
        }
        due = std::min(due, left);
    }
    return due;
}

std::size_t WaitScheduler::Run(const FrameTime& time)
{
    std::size_t ended = 0;
    for (ScheduledWait* node = _first; node != nullptr; node = _cursor) {
        _cursor = node->Next;
        // A wait registered during this frame sits out the walk, so a delay is not charged for
        // time that passed before it began.
        if (node->RegisteredFrame >= time.FrameCount) {
            continue;
        }
        bool ready = false;
        switch (node->WaitKind) {
        case ScheduledWait::Kind::Seconds:
            node->RemainingSeconds -= node->Clock == TimeKind::Scaled ? time.DeltaTime : time.UnscaledDeltaTime;
            ready = node->RemainingSeconds <= DelayTolerance;
            break;
        case ScheduledWait::Kind::Frames:
            ready = time.FrameCount >= node->TargetFrame;
            break;
        case ScheduledWait::Kind::Until:
            try {
                ready = (*node->Predicate)();
            } catch (...) {
                // The exception is kept in the wait and ends it, so it does not unwind through the
                // walk and stop the waits behind it.
                node->Error = std::current_exception();
                ready = true;
            }
            break;
        }
        if (ready) {
            // Unlinked before firing, because the code it resumes may destroy the wait. The node
            // is not touched after Fire; the walk goes on from _cursor.
            Remove(*node);
            ++ended;
            node->Fire(node);
        }
    }
    _cursor = nullptr;
    return ended;
}

}  // namespace detail

namespace {
FrameLoop* currentLoop = nullptr;
}

FrameLoop::FrameLoop()
    : _tweens(std::make_unique<TweenRunner>(*this))
    , _detached(std::make_unique<detail::DetachedTaskList>())
    , _previous(currentLoop)
{
    currentLoop = this;
}

FrameLoop::~FrameLoop()
{
    // Detached tasks are cancelled first, while the tweens and waits still exist and this loop is
    // still the current one.
    _detached->CancelAll();
    _tweens.reset();
    currentLoop = _previous;
}

FrameLoop& FrameLoop::Current()
{
    if (currentLoop == nullptr) {
        throw std::logic_error("No frame loop exists: create an engine::FrameLoop first.");
    }
    return *currentLoop;
}

FrameLoop* FrameLoop::TryCurrent() { return currentLoop; }

int FrameLoop::AddStageCallback(FrameStage stage, std::function<void()> callback, int order)
{
    // Ids only grow, which RunStage relies on to tell new callbacks from old ones.
    int id = _nextId++;
    StageCallback entry{id, stage, order, std::move(callback)};
    // Keep the list sorted by stage, then order, then id. Insertion during a
    // running stage may shift entries; RunStage walks by id, so it is safe.
    auto position = std::upper_bound(_callbacks.begin(), _callbacks.end(), entry, [](const auto& a, const auto& b) {
        if (a.Stage != b.Stage) return a.Stage < b.Stage;
        if (a.Order != b.Order) return a.Order < b.Order;
        return a.Id < b.Id;
    });
    _callbacks.insert(position, std::move(entry));
    return id;
}

void FrameLoop::RemoveStageCallback(int id)
{
    for (StageCallback& entry : _callbacks) {
        if (entry.Id == id) {
            // Only emptied here, since erasing would shift entries under a running RunStage;
            // RunFrame erases them once its stages are over.
            entry.Callback = nullptr;
        }
    }
}

int FrameLoop::AddWorkProbe(std::function<bool()> hasWork)
{
    int id = _nextId++;
    _probes.emplace_back(id, std::move(hasWork));
    return id;
}

void FrameLoop::RemoveWorkProbe(int id)
{
    std::erase_if(_probes, [id](const auto& probe) { return probe.first == id; });
}

bool FrameLoop::HasPendingWork() const
{
    if (_waits.Count() > 0 || _tweens->RunningCount() > 0) {
        return true;
    }
    for (const auto& probe : _probes) {
        if (probe.second()) {
            return true;
        }
    }
    return false;
}

int FrameLoop::AddDueProbe(std::function<double()> secondsUntilDue)
{
    int id = _nextId++;
    _dueProbes.emplace_back(id, std::move(secondsUntilDue));
    return id;
}

void FrameLoop::RemoveDueProbe(int id)
{
    std::erase_if(_dueProbes, [id](const auto& probe) { return probe.first == id; });
}

double FrameLoop::SecondsUntilDue() const
{
    if (_redrawRequested || _activeThisFrame || _tweens->RunningCount() > 0) {
        return 0;
    }
    for (const auto& probe : _probes) {
        if (probe.second()) {
            return 0;
        }
    }
    double due = _waits.SecondsUntilDue(_timeScale);
    for (const auto& probe : _dueProbes) {
        // An overdue probe counts as now: -1 becomes 0.
        due = std::min(due, std::max(0.0, probe.second()));
    }
    return due;
}

void WakeSignal::Notify()
{
    std::function<void()> forwarder;
    {
        std::lock_guard lock(_mutex);
        _pending = true;
        ++_count;
        // Copied so that it is called after the lock is released; a forwarder that called back
        // into this signal would otherwise deadlock.
        forwarder = _forwarder;
    }
    _changed.notify_all();
    if (forwarder) {
        forwarder();
    }
}

bool WakeSignal::WaitFor(double seconds)
{
    std::unique_lock lock(_mutex);
    if (seconds > 0 && !_pending) {
        // The cap also makes an infinite wait representable for wait_for. After 3600 s without a
        // notification the result is false, so a caller must be ready to wait again.
        auto limit = std::chrono::duration<double>(std::min(seconds, 3600.0));
        _changed.wait_for(lock, limit, [this] { return _pending; });
    }
    bool notified = _pending;
    // Taking the flag merges notifications: two before a wait end just that one wait, though
    // NotifyCount still rises by two.
    _pending = false;
    return notified;
}

void WakeSignal::SetForwarder(std::function<void()> forwarder)
{
    std::lock_guard lock(_mutex);
    _forwarder = std::move(forwarder);
}

std::uint64_t WakeSignal::NotifyCount() const
{
    std::lock_guard lock(_mutex);
    return _count;
}

void FrameLoop::RunStage(FrameStage stage)
{
    // Callbacks added while the stage runs join the next frame: only those
    // that existed when the stage began (ids below the mark) run now.
    int mark = _nextId;
    for (std::size_t i = 0; i < _callbacks.size(); ++i) {
        if (_callbacks[i].Stage != stage || _callbacks[i].Id >= mark || !_callbacks[i].Callback) {
            continue;
        }
        int id = _callbacks[i].Id;
        // Called through a copy, because the callback may remove itself or grow the vector, either
        // of which would destroy the function while it runs.
        auto callback = _callbacks[i].Callback;
        callback();
        // An insertion before this entry moved it; find our place again.
        if (i >= _callbacks.size() || _callbacks[i].Id != id) {
            // If the callback at index 3 adds one that sorts before it, its own entry moves to 4.
            // Resuming from there keeps it from running twice.
            for (i = 0; i < _callbacks.size() && _callbacks[i].Id != id; ++i) {
            }
        }
    }
}

void FrameLoop::RunFrame(double unscaledDeltaSeconds)
{
    _runningFrame = true;
    // Cleared at the start rather than the end, so activity during this frame still shows in
    // SecondsUntilDue afterwards and brings the next frame at once.
    _activeThisFrame = false;
    ++_time.FrameCount;
    _time.UnscaledDeltaTime = unscaledDeltaSeconds;
    _time.DeltaTime = unscaledDeltaSeconds * _timeScale;
    _time.Time += _time.DeltaTime;
    _time.UnscaledTime += unscaledDeltaSeconds;

    RunStage(FrameStage::Input);
    RunStage(FrameStage::EarlyUpdate);
    if (_waits.Run(_time) > 0) {
        // Resumed code may have changed anything, so one more frame follows before the driver may
        // sleep.
        _activeThisFrame = true;
    }
    RunStage(FrameStage::Update);
    if (_tweens->Advance(_time.DeltaTime)) {
        RequestRedraw();
    }
    RunStage(FrameStage::Tweens);
    RunStage(FrameStage::LateUpdate);
    RunStage(FrameStage::Render);
    RunStage(FrameStage::EndOfFrame);
    std::erase_if(_callbacks, [](const StageCallback& entry) { return !entry.Callback; });
    _runningFrame = false;
}

}  // namespace engine

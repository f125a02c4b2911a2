#pragma once
// Work handed from other threads to the frame-loop thread.
//
// Post() may be called from any thread; the actions run on the frame-loop
// thread, in the order they were posted, when the queue is drained: in the
// update stage of every frame (before component updates, after the waits),
// so an action posted during frame N runs in frame N + 1 at the latest.
// An action posted while the queue drains runs in the next frame, never in
// the same drain, so two hops are always two frames apart. A post wakes the
// loop if it sleeps (FrameLoop::Wake), and the loop does not go to sleep
// while actions wait.
//
// Lifetime: the queue is made and destroyed on the frame-loop thread, and
// the loop must outlive it. What other threads hold is a QueueHandle, which
// stays safe after the queue is gone: posts to a dead queue are dropped.

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"

namespace engine {

namespace detail {
struct MainThreadQueueState {
    std::mutex Mutex;
    std::vector<std::function<void()>> Actions;
    bool Closed = false;
    // Set once at construction, read by posting threads.
    std::shared_ptr<WakeSignal> Wake;
};
}  // namespace detail

// What another thread keeps to post to the queue.
class QueueHandle {
public:
    QueueHandle() = default;
    explicit QueueHandle(std::shared_ptr<detail::MainThreadQueueState> state)
        : _state(std::move(state))
    {
    }
    // Returns false when the queue is gone (the action is dropped).
    bool Post(std::function<void()> action) const;

private:
    std::shared_ptr<detail::MainThreadQueueState> _state;
};

class MainThreadQueue {
public:
    explicit MainThreadQueue(FrameLoop& loop);
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    bool Post(std::function<void()> action) const { return Handle().Post(std::move(action)); }
    QueueHandle Handle() const { return QueueHandle(_state); }
    std::thread::id FrameLoopThreadId() const { return _frameLoopThread; }
    // Runs what is queued now (the update stage calls it).
    void Drain();

private:
    FrameLoop& _loop;
    std::shared_ptr<detail::MainThreadQueueState> _state;
    std::thread::id _frameLoopThread;
    int _callback = 0;
    int _probe = 0;
};

}  // namespace engine

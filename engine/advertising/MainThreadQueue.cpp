/*
 * Passes closures between threads through a list that the queue and its handles share by
 * shared_ptr. Post appends under the mutex and wakes the loop, Drain takes the whole list in the
 * update stage, and the destructor closes the state so that later posts return false.
 */
#include "engine/advertising/MainThreadQueue.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {

bool QueueHandle::Post(std::function<void()> action) const
{
    if (!_state) {
        return false;
    }
    {
        std::lock_guard lock(_state->Mutex);
        if (_state->Closed) {
            return false;
        }
        _state->Actions.push_back(std::move(action));
    }
    if (_state->Wake) {
        _state->Wake->Notify();
    }
    return true;
}

MainThreadQueue::MainThreadQueue(FrameLoop& loop)
    : _loop(loop)
    , _state(std::make_shared<detail::MainThreadQueueState>())
    , _frameLoopThread(std::this_thread::get_id())
{
    _state->Wake = loop.Wake();
    // Before the world's component updates (order 0).
    _callback = _loop.AddStageCallback(FrameStage::Update, [this] { Drain(); }, -100);
    _probe = _loop.AddWorkProbe([state = _state] {
        std::lock_guard lock(state->Mutex);
        return !state->Actions.empty();
    });
}

MainThreadQueue::~MainThreadQueue()
{
    _loop.RemoveStageCallback(_callback);
    _loop.RemoveWorkProbe(_probe);
    // Declared outside the lock's block, so the dropped actions die after the mutex is free: a
    // captured object whose destructor posts would otherwise deadlock.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(_state->Mutex);
        _state->Closed = true;
        dropped.swap(_state->Actions);
    }
}

void MainThreadQueue::Drain()
{
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(_state->Mutex);
        // Taking the list whole lets the actions run unlocked, so they may post; what they add
        // lands in the emptied list.
        actions.swap(_state->Actions);
    }
    if (!actions.empty()) {
        _loop.NoteActivity();
    }
    for (auto& action : actions) {
        // One failing action must not drop the ones queued after it.
        try {
            action();
        } catch (const std::exception& error) {
            Log::Error(std::string("Main-thread action failed: ") + error.what());
        }
    }
}

}  // namespace engine

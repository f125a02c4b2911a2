#pragma once
// The lifetime of a scene object, as the core sees it.
//
// The core cannot know the scene graph, so everything that must end with an
// object binds to its Lifetime instead: tasks, waits and tweens observe the
// lifetime's token (cancelled when the object is destroyed), and
// subscriptions and cancellation sources are owned by it (released with the
// object). End() runs once, when the object is destroyed: first the token is
// cancelled (waits bound to it continue synchronously, while the object is
// still intact in memory), then everything owned is disposed in the order it
// was added.
//
// Two bindings, as the game uses both words:
// - "cancelled when destroyed": observe Token(), or create a source with
//   CancellationSource::CreateLinked(lifetime.Token());
// - "released with it": lifetime.Own(source) keeps the source until the end
//   and then drops it without cancelling it.

#include "engine/core/Cancellation.h"
#include "engine/core/Disposable.h"

namespace engine {

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { End(); }

    CancellationToken Token() const { return _ended.Token(); }
    bool IsAlive() const { return !_ended.IsCancellationRequested(); }

    void Own(Disposable disposable) { _owned.Own(std::move(disposable)); }
    void Own(CancellationSource source)
    {
        _owned.Own(Disposable([source = std::move(source)]() mutable { source = CancellationSource(); }));
    }

    void End()
    {
        if (!IsAlive()) {
            return;
        }
        _ended.Cancel();
        _owned.Dispose();
    }

private:
    CancellationSource _ended;
    CompositeDisposable _owned;
};

// Anything that has a lifetime: scene objects and components. A member
// coroutine of a LifetimeOwner is bound to it (see Task.h).
class LifetimeOwner {
public:
    virtual ~LifetimeOwner() = default;
    virtual Lifetime& GetLifetime() = 0;
    CancellationToken GetCancellationTokenOnDestroy() { return GetLifetime().Token(); }
};

}  // namespace engine

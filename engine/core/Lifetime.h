#pragma once
// The lifetime of a scene object, as the core sees it.
//
// The core cannot know the scene graph, so everything that must end with an
// object binds to its Lifetime instead: tasks, waits and tweens observe the
// lifetime's token (cancelled when the object is destroyed), and
// subscriptions, cancellation sources and the subjects built into a
// component are owned by it (released with the object). End() runs once, at
// the moment the object is destroyed: first the token is cancelled (waits
// bound to it continue synchronously, tweens linked to it are dropped, all
// while the object is still intact in memory), then everything owned is
// disposed in the order it was added (subjects complete, subscriptions end).
// Disposed handles are pruned as new ones are owned, so an owner that binds
// something for every line does not grow.
//
// Two bindings, as the game uses both words:
// - "cancelled when destroyed": observe Token(), or create a source with
//   CancellationSource::CreateLinked(lifetime.Token());
// - "released with it": lifetime.Own(source) keeps the source until the end
//   and then drops it without cancelling it.

#include <functional>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Disposable.h"

namespace engine {

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { End(); }

    CancellationToken Token() const { return _token; }
    // The same token without a copy (for the ambient owner).
    const CancellationToken& TokenReference() const { return _token; }
    bool IsAlive() const { return !_ended.IsCancellationRequested(); }

    void Own(Disposable disposable) { _owned.Own(std::move(disposable)); }
    void Own(CancellationSource source)
    {
        _owned.Own(Disposable([source = std::move(source)]() mutable { source = CancellationSource(); }));
    }

    // The first half of End: the token only (tasks and tweens bound to it
    // end). The world cancels a whole dying subtree this way first, so that
    // what is bound anywhere in it ends by cancellation before any of its
    // subjects complete.
    void CancelToken() { _ended.Cancel(); }

    void End()
    {
        if (_over) {
            return;
        }
        _over = true;
        _ended.Cancel();
        _owned.Dispose();
    }
    // Handles owned now (disposed ones are pruned as new ones come).
    std::size_t OwnedCount() const { return _owned.Count(); }

private:
    CancellationSource _ended;
    CancellationToken _token = _ended.Token();
    CompositeDisposable _owned;
    bool _over = false;
};

// While the world frees the memory of destroyed objects nothing may run
// that could reach into what is being freed. Code in the core that would
// resume a coroutine from a destructor (a subject completing its
// subscribers, a Task handle cancelling its task) checks IsActive() and
// defers that work until the freeing is over; the deferred work then runs
// in the order it was deferred.
class FreeingScope {
public:
    FreeingScope() { ++Depth(); }
    FreeingScope(const FreeingScope&) = delete;
    FreeingScope& operator=(const FreeingScope&) = delete;
    ~FreeingScope()
    {
        if (--Depth() == 0) {
            RunDeferred();
        }
    }
    static bool IsActive() { return Depth() > 0; }
    static void Defer(std::function<void()> work) { Deferred().push_back(std::move(work)); }

private:
    static int& Depth()
    {
        static int depth = 0;
        return depth;
    }
    static std::vector<std::function<void()>>& Deferred()
    {
        static std::vector<std::function<void()>> deferred;
        return deferred;
    }
    static void RunDeferred()
    {
        while (!Deferred().empty()) {
            std::vector<std::function<void()>> work = std::move(Deferred());
            Deferred().clear();
            for (auto& item : work) {
                item();
            }
        }
    }
};

// The owner of the code that runs now, for the coroutines it starts.
//
// While a component's hooks run (creation, start, updates; not the
// destruction hook) and while a task bound to an owner runs, that owner is
// the ambient owner: a coroutine started then that has no lifetime owner
// among its parameters (a free function, a lambda, a member of a plain
// class) is bound to it, so it is cancelled when the component that started
// it dies. Null means none: such a coroutine is unbound.
class AmbientOwner {
public:
    explicit AmbientOwner(const CancellationToken* token)
        : _previous(Current())
    {
        Current() = token != nullptr && token->CanBeCanceled() ? token : nullptr;
    }
    AmbientOwner(const AmbientOwner&) = delete;
    AmbientOwner& operator=(const AmbientOwner&) = delete;
    ~AmbientOwner() { Current() = _previous; }

    static const CancellationToken* Token() { return Current(); }
    // Sets the ambient owner, returning the previous one (tasks use it as
    // they run and suspend).
    static const CancellationToken* Swap(const CancellationToken* token)
    {
        const CancellationToken* previous = Current();
        Current() = token;
        return previous;
    }

private:
    static const CancellationToken*& Current()
    {
        static const CancellationToken* current = nullptr;
        return current;
    }
    const CancellationToken* _previous;
};

// The lifetime of the component being constructed (GameObject::AddComponent
// opens the slot, the component fills it): a subject constructed as part
// of a component is completed the moment the component dies.
class ConstructionSlot {
public:
    ConstructionSlot()
        : _previous(Current())
    {
        Current() = this;
    }
    ConstructionSlot(const ConstructionSlot&) = delete;
    ConstructionSlot& operator=(const ConstructionSlot&) = delete;
    ~ConstructionSlot() { Current() = _previous; }

    // Called by the component's constructor (the first one only).
    static void Offer(Lifetime& lifetime)
    {
        if (ConstructionSlot* slot = Current(); slot != nullptr && slot->_lifetime == nullptr) {
            slot->_lifetime = &lifetime;
        }
    }
    // The lifetime of the component under construction, or null.
    static Lifetime* Constructing()
    {
        ConstructionSlot* slot = Current();
        return slot != nullptr ? slot->_lifetime : nullptr;
    }

private:
    static ConstructionSlot*& Current()
    {
        static ConstructionSlot* current = nullptr;
        return current;
    }
    ConstructionSlot* _previous;
    Lifetime* _lifetime = nullptr;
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

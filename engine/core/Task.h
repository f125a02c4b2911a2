#pragma once
// Tasks: C++20 coroutines driven by the frame loop.
//
// Model
// - Task<T> (and Task<void>) is the owning handle of one coroutine frame.
//   A task starts eagerly: calling the coroutine runs it synchronously up to
//   its first wait that cannot complete at once.
// - A task ends in one of three ways: with a value, with an error, or by
//   cancellation (the error OperationCanceled). `co_await task` yields the
//   value or rethrows the error in the awaiter.
// - Waits: Delay (game or real seconds), DelayFrames, Yield, WaitUntil (a
//   predicate), NextValue of a stream (Stream.h), another task, WhenAny,
//   WhenAll and WhenAllUntilFailure. Time, frame and predicate waits are
//   resumed by the frame loop in its update stage. A stream value or a cancellation resumes its waiter
//   synchronously inside the publish or cancel call.
// - Every wait can take a CancellationToken. Cancelling it resumes the
//   waiter at once with OperationCanceled.
//
// Cancellation of a task
// - A task can be asked to cancel (Cancel(), a WhenAny it lost, the
//   destruction of its handle, the death of the object it is bound to). The
//   wait it is parked on is cancelled, so the coroutine resumes with
//   OperationCanceled and unwinds through its destructors and catch blocks;
//   from then on every wait it starts fails at once with OperationCanceled,
//   so a cancelled task cannot park again and always runs to its end. The
//   request travels down: a task parked on a child task cancels the child,
//   and the child's outcome travels up to it.
//
// Lifetimes
// - Destroying an unfinished Task handle cancels the task (it unwinds
//   synchronously) and then frees its frame. Nothing is ever resumed after
//   its frame is gone. (While the world frees destroyed objects, a handle
//   dropped by a destructor defers this until the freeing is over, or tears
//   the frame down without resuming it when nobody awaits it.)
// - A task is bound to an owner (a LifetimeOwner: every component and scene
//   object) and is cancelled the moment the owner is destroyed, while the
//   owner is still intact in memory; so a coroutine never runs again in a
//   destroyed object. The owner is, in this order:
//     every lifetime owner among the coroutine's parameters, wherever it
//       stands (`this` of a member coroutine, `Fade(float, Component&)`);
//     else the ambient owner: the component whose hook (creation, start,
//       update) or bound task is running when the coroutine starts, so a
//       lambda or a member of a plain class started by a component is the
//       component's (see AmbientOwner in Lifetime.h);
//     else none: the task is unbound.
//   Tasks().Start(task) and Tasks().Run(lambda) of a component, and
//   Async(owner, lambda), bind explicitly. Start a capturing lambda
//   coroutine with Async(lambda), never as a called temporary.
// - Forget() detaches a task: its frame frees itself when it ends, and an
//   error it ends with goes to the unobserved-error handler, which drops
//   cancellations and logs the rest with the task's place. Detached tasks
//   still pending when the world is destroyed are cancelled first thing in
//   its destructor (so before the application's renderer and audio go);
//   those left when the frame loop is destroyed are cancelled then.

// Misuse that the compiler can see is a static_assert with the fix in its
// message (awaiting an engine wait from a coroutine that is not a Task).

#include <coroutine>
#include <exception>
#include <forward_list>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Lifetime.h"

namespace engine {

template <class T = void>
class Task;

// A task awaited a second time (while the first awaiter waits, or after
// its result was taken).
class TaskAlreadyAwaited : public std::logic_error {
public:
    TaskAlreadyAwaited()
        : std::logic_error("A task can be awaited once, by one awaiter; this one is already awaited.")
    {
    }
};

namespace detail {

// Written as a member test rather than derived_from, because the closure
// type of a lambda coroutine is incomplete inside its own body.
template <class Self>
concept HasLifetime = requires(Self& self) {
    { self.GetLifetime() } -> std::same_as<Lifetime&>;
};

// The wait a suspended task is parked on; cancelling it must resume the
// task synchronously with OperationCanceled.
struct WaitNode {
    virtual void CancelWait() noexcept = 0;

protected:
    ~WaitNode() = default;
};

// Told when a task reaches its end; returns the coroutine to continue with.
struct CompletionListener {
    virtual std::coroutine_handle<> OnTaskCompleted() noexcept = 0;

protected:
    ~CompletionListener() = default;
};

class PromiseBase {
public:
    struct InitialAwaiter {
        PromiseBase* Self;
        bool await_ready() const noexcept { return true; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept { Self->EnterAmbient(); }
    };

    // Every co_await in a task goes through this wrapper, which keeps the
    // ambient owner right across the suspension.
    template <class Awaiter>
    struct AmbientAwaiter {
        Awaiter Inner;
        PromiseBase* Self;
        bool Left = false;
        bool await_ready() { return Inner.await_ready(); }
        template <class Promise>
        auto await_suspend(std::coroutine_handle<Promise> handle)
        {
            Self->LeaveAmbient();
            Left = true;
            return Inner.await_suspend(handle);
        }
        decltype(auto) await_resume()
        {
            if (Left) {
                Self->EnterAmbient();
            }
            return Inner.await_resume();
        }
    };
    // Binds the coroutine to every lifetime owner among its parameters,
    // wherever they stand: `this` of a member coroutine, and every object or
    // component passed by reference. Without one, to the ambient owner (the
    // component whose code starts it, see AmbientOwner in Lifetime.h).
    PromiseBase() { BindToAmbient(); }
    template <class... Arguments>
    explicit PromiseBase(Arguments&... arguments)
    {
        (BindToOwner(arguments), ...);
        BindToAmbient();
    }
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    ~PromiseBase();

    InitialAwaiter initial_suspend() noexcept { return {this}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
        {
            handle.promise().LeaveAmbient();
            return handle.promise().OnFinalSuspend(handle);
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { _error = std::current_exception(); }

    void RequestCancel() noexcept;
    bool IsCancelRequested() const noexcept { return _cancelRequested; }
    void SetCurrentWait(WaitNode* wait) noexcept { _currentWait = wait; }
    void ClearCurrentWait(const WaitNode* wait) noexcept
    {
        if (_currentWait == wait) {
            _currentWait = nullptr;
        }
    }
    void SetListener(CompletionListener* listener) noexcept { _listener = listener; }
    // A second awaiter (or WhenAny/WhenAll) of a task that is already
    // awaited fails at once: the first would otherwise never resume.
    void ClaimListener(CompletionListener* listener)
    {
        if (_listener != nullptr && _listener != listener) {
            throw TaskAlreadyAwaited();
        }
        _listener = listener;
    }
    // Someone looked at the outcome; a faulted task dropped unobserved
    // reports its error.
    void MarkObserved() const noexcept { _observed = true; }
    bool IsObserved() const noexcept { return _observed; }
    bool HasListener() const noexcept { return _listener != nullptr; }
    // The owner this task's code runs for (null when unbound).
    const CancellationToken* Owner() const noexcept
    {
        return _binding.Token.CanBeCanceled() ? &_binding.Token : nullptr;
    }
    static void Resume(PromiseBase*, std::coroutine_handle<> handle) { handle.resume(); }

    // While the coroutine's code runs its owner is the ambient owner; the
    // previous one comes back whenever it suspends or ends.
    void EnterAmbient() noexcept
    {
        _savedAmbient = AmbientOwner::Swap(Owner());
    }
    void LeaveAmbient() noexcept { AmbientOwner::Swap(_savedAmbient); }

    template <class Awaitable>
    auto await_transform(Awaitable&& awaitable)
    {
        if constexpr (requires { std::forward<Awaitable>(awaitable).operator co_await(); }) {
            using Awaiter = decltype(std::forward<Awaitable>(awaitable).operator co_await());
            return AmbientAwaiter<Awaiter>{std::forward<Awaitable>(awaitable).operator co_await(), this};
        } else {
            return AmbientAwaiter<Awaitable&>{awaitable, this};
        }
    }
    const std::exception_ptr& Error() const noexcept { return _error; }
    // Cancels the task when `token` is (any number of tokens may be bound).
    void BindTo(const CancellationToken& token);
    void Detach(std::coroutine_handle<> self);
    // Where an error of this task is reported from, when it is detached.
    void SetPlace(std::string place) { _place = std::move(place); }
    std::coroutine_handle<> OnFinalSuspend(std::coroutine_handle<> self) noexcept;

    // Detached tasks are listed so that the loop can end them on shutdown.
    PromiseBase* DetachedPrevious = nullptr;
    PromiseBase* DetachedNext = nullptr;
    std::coroutine_handle<> DetachedHandle;

private:
    template <class Argument>
    void BindToOwner(Argument& argument)
    {
        if constexpr (HasLifetime<Argument>) {
            BindTo(argument.GetLifetime().Token());
        }
    }
    void DetachBindings() noexcept;
    void BindToAmbient()
    {
        if (!_binding.Token.CanBeCanceled()) {
            if (const CancellationToken* ambient = AmbientOwner::Token()) {
                BindTo(*ambient);
            }
        }
    }

    struct Binding {
        RegistrationNode Node;
        CancellationToken Token;
    };
    // The first binding is embedded; more (rare) are listed.
    Binding _binding;
    std::forward_list<Binding> _moreBindings;
    std::string _place;
    const CancellationToken* _savedAmbient = nullptr;
    WaitNode* _currentWait = nullptr;
    CompletionListener* _listener = nullptr;
    mutable bool _observed = false;
    std::exception_ptr _error;
    bool _cancelRequested = false;
    bool _detached = false;
};

template <class T>
class TaskPromise : public PromiseBase {
public:
    using PromiseBase::PromiseBase;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& value)
    {
        _value.emplace(std::forward<U>(value));
    }
    T TakeResult()
    {
        MarkObserved();
        if (Error()) {
            std::rethrow_exception(Error());
        }
        if (!_value) {
            throw TaskAlreadyAwaited();
        }
        T value = std::move(*_value);
        _value.reset();
        return value;
    }

private:
    std::optional<T> _value;
};

template <>
class TaskPromise<void> : public PromiseBase {
public:
    using PromiseBase::PromiseBase;
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void TakeResult()
    {
        MarkObserved();
        if (Error()) {
            std::rethrow_exception(Error());
        }
    }
};

template <class Promise>
PromiseBase& RequireTaskPromise(std::coroutine_handle<Promise> handle)
{
    static_assert(std::is_base_of_v<PromiseBase, Promise>,
                  "Engine waits can only be awaited inside a coroutine that returns engine::Task<T>; "
                  "make the awaiting function return Task<...>.");
    return handle.promise();
}

// What WhenAny and WhenAll see of a task, whatever its result type.
struct TaskReference {
    PromiseBase* Promise = nullptr;
    std::coroutine_handle<> Handle;
    bool IsDone() const { return !Handle || Handle.done(); }
};

// The common part of every leaf wait: parking, token, cancellation.
class WaitBase : public WaitNode {
public:
    WaitBase() = default;
    explicit WaitBase(CancellationToken token)
        : _token(std::move(token))
    {
    }
    WaitBase(const WaitBase&) = delete;
    WaitBase& operator=(const WaitBase&) = delete;
    WaitBase(WaitBase&& other) noexcept
        : _token(std::move(other._token))
    {
    }
    ~WaitBase() { _tokenLink.Detach(); }

    void CancelWait() noexcept override { ResumeCanceled(); }

protected:
    // Returns false when the wait must not park (the task or the token is
    // already cancelled); await_resume then throws.
    template <class Promise>
    bool BeginPark(std::coroutine_handle<Promise> handle)
    {
        PromiseBase& promise = RequireTaskPromise(handle);
        if (promise.IsCancelRequested() || _token.IsCancellationRequested()) {
            _canceled = true;
            return false;
        }
        _promise = &promise;
        _handle = handle;
        if (_token.CanBeCanceled()) {
            _tokenLink.Context = this;
            _tokenLink.Invoke = [](RegistrationNode* node) {
                static_cast<WaitBase*>(node->Context)->ResumeCanceled();
            };
            _tokenLink.Attach(_token.State());
        }
        promise.SetCurrentWait(this);
        return true;
    }
    // Takes the wait out of whatever holds it (scheduler, stream).
    virtual void Unpark() noexcept {}

    // Undoes BeginPark for a wait that finished before it suspended.
    void AbortPark() noexcept
    {
        _tokenLink.Detach();
        _promise->ClearCurrentWait(this);
    }
    void ResumeNormally() noexcept
    {
        _tokenLink.Detach();
        _promise->ClearCurrentWait(this);
        PromiseBase::Resume(_promise, _handle);
    }
    void ResumeCanceled() noexcept
    {
        _tokenLink.Detach();
        Unpark();
        _canceled = true;
        _promise->ClearCurrentWait(this);
        PromiseBase::Resume(_promise, _handle);
    }
    void ThrowIfCanceled() const
    {
        if (_canceled) {
            throw OperationCanceled();
        }
    }

private:
    CancellationToken _token;
    RegistrationNode _tokenLink;
    PromiseBase* _promise = nullptr;
    std::coroutine_handle<> _handle;
    bool _canceled = false;
};

// Delay, frame and predicate waits: parked in the frame loop's scheduler.
class FrameWait : public WaitBase {
public:
    FrameWait(ScheduledWait::Kind kind, TimeKind clock, double seconds, std::uint64_t frames,
              std::function<bool()> predicate, CancellationToken token);
    FrameWait(FrameWait&& other) noexcept;
    ~FrameWait();

    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        if (!BeginPark(handle)) {
            return false;
        }
        Schedule();
        return true;
    }
    void await_resume() const;

protected:
    void Unpark() noexcept override;

private:
    void Schedule();
    ScheduledWait _node;
    std::function<bool()> _predicate;
    std::uint64_t _frames;
};

template <class T>
class TaskAwaiter : public WaitNode, public CompletionListener {
public:
    explicit TaskAwaiter(std::coroutine_handle<TaskPromise<T>> child)
        : _child(child)
    {
    }
    bool await_ready() const noexcept { return _child.done(); }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        PromiseBase& parent = RequireTaskPromise(handle);
        if (parent.IsCancelRequested()) {
            _child.promise().RequestCancel();
            if (_child.done()) {
                return false;
            }
        }
        _child.promise().ClaimListener(this);
        _parent = &parent;
        _parentHandle = handle;
        parent.SetCurrentWait(this);
        return true;
    }
    T await_resume() { return _child.promise().TakeResult(); }
    ~TaskAwaiter()
    {
        // Only when a frame is torn down while parked here.
        if (_parent != nullptr && !_child.done()) {
            _child.promise().SetListener(nullptr);
        }
    }

    void CancelWait() noexcept override { _child.promise().RequestCancel(); }
    std::coroutine_handle<> OnTaskCompleted() noexcept override
    {
        _parent->ClearCurrentWait(this);
        return _parentHandle;
    }

private:
    std::coroutine_handle<TaskPromise<T>> _child;
    PromiseBase* _parent = nullptr;
    std::coroutine_handle<> _parentHandle;
};

// WhenAny and WhenAll.
class CombinedWait : public WaitNode {
public:
    enum class Mode { Any, All, AllUntilFailure };
    CombinedWait(Mode mode, std::vector<TaskReference> tasks);
    CombinedWait(const CombinedWait&) = delete;
    CombinedWait& operator=(const CombinedWait&) = delete;
    ~CombinedWait();

    bool await_ready();
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        PromiseBase& parent = RequireTaskPromise(handle);
        if (parent.IsCancelRequested()) {
            _canceled = true;
            CancelAll();
            if (AllDone()) {
                return false;
            }
        }
        _parent = &parent;
        _parentHandle = handle;
        return Park();
    }
    // The index of the winner (Any) or 0 (All); rethrows as documented.
    int await_resume();

    void CancelWait() noexcept override;

private:
    struct Listener final : CompletionListener {
        CombinedWait* Owner = nullptr;
        int Index = 0;
        std::coroutine_handle<> OnTaskCompleted() noexcept override { return Owner->OnChildCompleted(Index); }
    };
    bool Park();
    bool IsSettled() const;
    bool AllDone() const;
    void CancelAll() noexcept;
    void CancelOthers(int except) noexcept;
    void ClearListeners() noexcept;
    std::coroutine_handle<> OnChildCompleted(int index) noexcept;

    Mode _mode;
    std::vector<TaskReference> _tasks;
    std::vector<Listener> _listeners;
    PromiseBase* _parent = nullptr;
    std::coroutine_handle<> _parentHandle;
    int _winner = -1;
    int _firstFailure = -1;
    bool _resolving = false;
    bool _canceled = false;
    bool _parked = false;
};

struct DetachedTaskList {
    PromiseBase* First = nullptr;
    void Add(PromiseBase& promise);
    void Remove(PromiseBase& promise);
    // Cancels every detached task still pending (their frames free
    // themselves as they end).
    void CancelAll();
};

void ReportUnobservedError(const std::exception_ptr& error, std::string_view place = {});

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    Task(Task&& other) noexcept
        : _handle(std::exchange(other._handle, nullptr))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, nullptr);
        }
        return *this;
    }
    ~Task() { Reset(); }

    bool IsValid() const { return static_cast<bool>(_handle); }
    bool IsCompleted() const { return _handle && _handle.done(); }
    bool IsFaulted() const
    {
        if (!IsCompleted()) {
            return false;
        }
        _handle.promise().MarkObserved();
        return _handle.promise().Error() != nullptr;
    }
    bool IsCanceled() const
    {
        if (!IsFaulted()) {
            return false;
        }
        try {
            std::rethrow_exception(_handle.promise().Error());
        } catch (const OperationCanceled&) {
            return true;
        } catch (...) {
            return false;
        }
    }
    // The value of a completed task; rethrows its error. Once only.
    T Result() { return _handle.promise().TakeResult(); }
    std::exception_ptr Error() const
    {
        if (!IsCompleted()) {
            return nullptr;
        }
        _handle.promise().MarkObserved();
        return _handle.promise().Error();
    }

    // Asks the task to cancel; it unwinds synchronously.
    void Cancel()
    {
        if (_handle && !_handle.done()) {
            _handle.promise().RequestCancel();
        }
    }

    // Lets the task run on by itself; see the header comment.
    void Forget() &&
    {
        if (!_handle) {
            return;
        }
        auto handle = std::exchange(_handle, nullptr);
        handle.promise().Detach(handle);
    }

    auto operator co_await() & noexcept { return detail::TaskAwaiter<T>(_handle); }
    auto operator co_await() && noexcept { return detail::TaskAwaiter<T>(_handle); }

    detail::TaskReference Reference() const { return {_handle ? &_handle.promise() : nullptr, _handle}; }

private:
    friend class detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> handle)
        : _handle(handle)
    {
    }
    void Reset()
    {
        if (!_handle) {
            return;
        }
        auto handle = std::exchange(_handle, nullptr);
        if (!handle.done() && FreeingScope::IsActive()) {
            // Dropped by a destructor while the world frees objects: nothing
            // may resume now. A task nobody awaits is torn down without
            // resuming (its locals are destroyed); one that is awaited
            // unwinds once the freeing is over, so its awaiter goes on.
            if (!handle.promise().HasListener()) {
                handle.destroy();
                return;
            }
            FreeingScope::Defer([handle]() mutable {
                handle.promise().RequestCancel();
                handle.destroy();
            });
            return;
        }
        if (!handle.done()) {
            handle.promise().RequestCancel();
        } else if (!handle.promise().IsObserved()) {
            // It failed and nobody looked: say so rather than lose the error
            // (a cancellation is dropped by the handler).
            detail::ReportUnobservedError(handle.promise().Error());
        }
        // A wait that ignored the request (none of the engine's do) is torn
        // down with the frame: awaiter destructors unpark themselves.
        handle.destroy();
    }

    std::coroutine_handle<promise_type> _handle;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// Starts a lambda coroutine safely. A capturing lambda called as a
// temporary, `[&]() -> Task<> { ... }()`, dies at the end of the statement
// while its coroutine still reads the captures through it; Async moves the
// lambda into the frame of the task it returns, so the captures live as
// long as the task.
template <class F>
auto Async(F function) -> std::invoke_result_t<F&>
{
    co_return co_await function();
}

// The same, bound to a lifetime owner: the task is cancelled when `owner`
// is destroyed, as a member coroutine of it would be.
template <class Owner, class F>
    requires detail::HasLifetime<Owner>
auto Async(Owner& owner, F function) -> std::invoke_result_t<F&>
{
    (void)owner;  // the promise binds to every lifetime owner parameter
    co_return co_await function();
}

template <class T>
void Forget(Task<T>&& task)
{
    std::move(task).Forget();
}

// The tasks that belong to one owner (every component has one: Tasks()).
// A task started here runs on by itself like a forgotten one, and is
// cancelled at once when the owner is destroyed, whatever the coroutine is:
// a free function that takes the owner anywhere or not at all, a lambda, a
// member of a plain class. An error it ends with is logged with the owner's
// place; a cancellation is dropped.
//
//     Tasks().Run([this]() -> Task<> { co_await Delay(1); Blink(); });
//     Tasks().Start(_model->PlayAsync());
class TaskScope {
public:
    TaskScope(Lifetime& lifetime, std::function<std::string()> place = {})
        : _lifetime(&lifetime)
        , _place(std::move(place))
    {
    }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    template <class T>
    void Start(Task<T>&& task)
    {
        detail::TaskReference reference = task.Reference();
        if (reference.Promise == nullptr) {
            return;
        }
        if (_place) {
            reference.Promise->SetPlace(_place());
        }
        // Binding to an ended lifetime cancels the task at once.
        reference.Promise->BindTo(_lifetime->Token());
        std::move(task).Forget();
    }
    // Starts a lambda coroutine (kept alive by its task) in this scope.
    template <class F>
    void Run(F function)
    {
        Start(Async(std::move(function)));
    }
    // Cancelled when the owner is destroyed.
    CancellationToken Token() const { return _lifetime->Token(); }

private:
    Lifetime* _lifetime;
    std::function<std::string()> _place;
};

// Installs the handler for errors of detached tasks; returns the previous
// one. The default drops OperationCanceled and logs anything else as an
// error line.
using UnobservedErrorHandler = std::function<void(std::exception_ptr)>;
UnobservedErrorHandler SetUnobservedErrorHandler(UnobservedErrorHandler handler);

// Waits. Await them directly: `co_await Delay(1.0);`.
detail::FrameWait Delay(double seconds, CancellationToken token = {}, TimeKind clock = TimeKind::Scaled);
detail::FrameWait DelayFrames(int frames, CancellationToken token = {});
detail::FrameWait Yield(CancellationToken token = {});
detail::FrameWait WaitUntil(std::function<bool()> predicate, CancellationToken token = {});

namespace detail {
// What a combined wait sees of each task of a list.
template <class T>
std::vector<TaskReference> References(std::vector<Task<T>>& tasks)
{
    std::vector<TaskReference> references;
    references.reserve(tasks.size());
    for (auto& task : tasks) {
        references.push_back(task.Reference());
    }
    return references;
}
}  // namespace detail

// First-of: completes when the first task ends, cancels the others and
// returns after they have unwound. Yields the winner's index (argument
// order) or rethrows the winner's error; the losers' errors are dropped.
// The tasks stay owned by the caller, so the winner's value can be read
// with Result().
template <class... Ts>
detail::CombinedWait WhenAny(Task<Ts>&... tasks)
{
    return detail::CombinedWait(detail::CombinedWait::Mode::Any, {tasks.Reference()...});
}
template <class T>
detail::CombinedWait WhenAny(std::vector<Task<T>>& tasks)
{
    return detail::CombinedWait(detail::CombinedWait::Mode::Any, detail::References(tasks));
}

// All-of: completes when every task has ended. If one fails, the others
// are cancelled and the first error is rethrown once all have unwound.
template <class... Ts>
detail::CombinedWait WhenAll(Task<Ts>&... tasks)
{
    return detail::CombinedWait(detail::CombinedWait::Mode::All, {tasks.Reference()...});
}
template <class T>
detail::CombinedWait WhenAll(std::vector<Task<T>>& tasks)
{
    return detail::CombinedWait(detail::CombinedWait::Mode::All, detail::References(tasks));
}

// All-of that gives up at the first failure: completes when every task has
// ended, or rethrows the first error as soon as one task fails, cancelling
// nothing: the others run on, still the caller's (forget them to let them
// finish by themselves). Cancelling the waiter cancels them all, as WhenAll.
template <class T>
detail::CombinedWait WhenAllUntilFailure(std::vector<Task<T>>& tasks)
{
    return detail::CombinedWait(detail::CombinedWait::Mode::AllUntilFailure, detail::References(tasks));
}

}  // namespace engine

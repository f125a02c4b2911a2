#pragma once
// Event streams.
//
// Model
// - Subject<T> publishes values to its subscribers, synchronously and in
//   subscription order; there is no replay. Subject<> (Unit payload) is the
//   stream of "something happened", such as clicks.
// - ReactiveProperty<T> holds a value, notifies only when it changes, and
//   delivers its current value at once to every new subscriber.
// - Observable<T> is the read-only view of a stream that operators build on
//   (Select, Where, ThrottleFirst). Subscribing returns a Disposable: keep it,
//   add it to a CompositeDisposable, or AddTo(an object's lifetime).
// - Delivery is safe against change: a subscriber may dispose itself or
//   others, subscribe new ones (they see the next value, not the current
//   one), publish again, or destroy the subject; disposed subscribers are
//   never called again.
// - A subject that is destroyed (or completed) completes its subscribers;
//   a task waiting for its next value then ends with StreamEnded, so a wait
//   on the click of a button that is gone never hangs, never resumes into
//   it, and is not mistaken for a cancellation. A subject constructed as
//   part of a component completes the moment the component dies, after the
//   component's own tasks were cancelled.
// - A subscriber that throws is logged with its place; the delivery goes
//   on to the others.
// - ReactiveProperty::SetValue called by a subscriber during a delivery is
//   queued: every subscriber sees every value, in order.
// - NextValue(stream, token) waits for the next value: the waiting task
//   continues synchronously inside the publish call that delivers it.

#include <coroutine>
#include <deque>
#include <stdexcept>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/Disposable.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"

namespace engine {

struct Unit {
    friend bool operator==(Unit, Unit) = default;
};

template <class T>
struct Observer {
    std::function<void(const T&)> OnNext;
    std::function<void()> OnCompleted;
};

// A type-erased stream: a way to subscribe.
template <class T>
class Observable {
public:
    using SubscribeFunction = std::function<Disposable(Observer<T>)>;
    Observable() = default;
    explicit Observable(SubscribeFunction subscribe)
        : _subscribe(std::move(subscribe))
    {
    }

    [[nodiscard]] Disposable Subscribe(Observer<T> observer) const
    {
        if (!_subscribe) {
            if (observer.OnCompleted) observer.OnCompleted();
            return Disposable();
        }
        return _subscribe(std::move(observer));
    }
    [[nodiscard]] Disposable Subscribe(std::function<void(const T&)> onNext) const
    {
        return Subscribe(Observer<T>{std::move(onNext), nullptr});
    }

    template <class F>
    auto Select(F map) const -> Observable<std::decay_t<decltype(map(std::declval<const T&>()))>>
    {
        using U = std::decay_t<decltype(map(std::declval<const T&>()))>;
        Observable source = *this;
        return Observable<U>([source, map](Observer<U> observer) {
            return source.Subscribe(Observer<T>{
                [map, next = std::move(observer.OnNext)](const T& value) { next(map(value)); },
                std::move(observer.OnCompleted)});
        });
    }

    Observable Where(std::function<bool(const T&)> predicate) const
    {
        Observable source = *this;
        return Observable([source, predicate](Observer<T> observer) {
            return source.Subscribe(Observer<T>{
                [predicate, next = std::move(observer.OnNext)](const T& value) {
                    if (predicate(value)) next(value);
                },
                std::move(observer.OnCompleted)});
        });
    }

    // Lets a value through, then drops every value for `seconds` of game
    // time after it (each subscriber has its own window).
    Observable ThrottleFirst(double seconds) const
    {
        Observable source = *this;
        return Observable([source, seconds](Observer<T> observer) {
            auto windowEnd = std::make_shared<std::optional<double>>();
            return source.Subscribe(Observer<T>{
                [seconds, windowEnd, next = std::move(observer.OnNext)](const T& value) {
                    double now = FrameLoop::Current().Time().Time;
                    if (windowEnd->has_value() && now < **windowEnd - 1e-9) {
                        return;
                    }
                    *windowEnd = now + seconds;
                    next(value);
                },
                std::move(observer.OnCompleted)});
        });
    }

private:
    SubscribeFunction _subscribe;
};

namespace detail {

template <class T>
struct SubjectState {
    struct Node {
        Observer<T> Target;
        bool Alive = true;
        SubjectState* Owner = nullptr;
    };
    std::vector<std::shared_ptr<Node>> Nodes;
    int Delivering = 0;
    bool HasDead = false;
    bool Completed = false;

    void Compact()
    {
        if (Delivering == 0 && HasDead) {
            std::erase_if(Nodes, [](const std::shared_ptr<Node>& node) { return !node->Alive; });
            HasDead = false;
        }
    }
    Disposable Add(Observer<T> observer)
    {
        if (Completed) {
            if (observer.OnCompleted) observer.OnCompleted();
            return Disposable();
        }
        auto node = std::make_shared<Node>();
        node->Target = std::move(observer);
        node->Owner = this;
        Nodes.push_back(node);
        std::weak_ptr<Node> weak = node;
        return Disposable(
            [weak] {
                if (auto locked = weak.lock(); locked && locked->Alive) {
                    locked->Alive = false;
                    if (SubjectState* owner = locked->Owner) {
                        owner->HasDead = true;
                        owner->Compact();
                    }
                }
            },
            std::weak_ptr<const void>(weak));
    }
};

}  // namespace detail

template <class T = Unit>
class Subject {
public:
    Subject()
        : _state(std::make_shared<detail::SubjectState<T>>())
    {
        // Part of a component: completed the moment the component dies.
        if (Lifetime* owner = ConstructionSlot::Constructing()) {
            owner->Own(Disposable([weak = std::weak_ptr<detail::SubjectState<T>>(_state)] {
                if (auto state = weak.lock()) {
                    CompleteState(state);
                }
            }));
        }
    }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    ~Subject() { Complete(); }

    void OnNext(const T& value)
    {
        auto state = _state;  // survives the subject's destruction inside a callback
        if (state->Completed) {
            return;
        }
        ++state->Delivering;
        std::size_t count = state->Nodes.size();
        for (std::size_t i = 0; i < count && i < state->Nodes.size(); ++i) {
            auto node = state->Nodes[i];
            if (node->Alive && node->Target.OnNext) {
                // A subscriber that throws is logged; the others still get
                // the value and the delivery count stays right.
                Guarded("A stream subscriber", [&] { node->Target.OnNext(value); });
            }
        }
        --state->Delivering;
        state->Compact();
    }
    void Publish(const T& value) { OnNext(value); }
    template <class U = T>
        requires std::is_same_v<U, Unit>
    void OnNext()
    {
        OnNext(Unit{});
    }

    // Completes every subscriber; later subscribers complete at once.
    void Complete() { CompleteState(_state); }

    [[nodiscard]] Disposable Subscribe(Observer<T> observer) { return _state->Add(std::move(observer)); }
    [[nodiscard]] Disposable Subscribe(std::function<void(const T&)> onNext)
    {
        return Subscribe(Observer<T>{std::move(onNext), nullptr});
    }
    std::size_t SubscriberCount() const
    {
        std::size_t count = 0;
        for (const auto& node : _state->Nodes) count += node->Alive ? 1 : 0;
        return count;
    }
    bool IsCompleted() const { return _state->Completed; }

    Observable<T> AsObservable() const
    {
        std::weak_ptr<detail::SubjectState<T>> weak = _state;
        return Observable<T>([weak](Observer<T> observer) {
            if (auto state = weak.lock()) {
                return state->Add(std::move(observer));
            }
            if (observer.OnCompleted) observer.OnCompleted();
            return Disposable();
        });
    }

private:
    static void CompleteState(std::shared_ptr<detail::SubjectState<T>> state)
    {
        if (state->Completed) {
            return;
        }
        state->Completed = true;
        std::vector<std::shared_ptr<typename detail::SubjectState<T>::Node>> nodes = std::move(state->Nodes);
        state->Nodes.clear();
        for (auto& node : nodes) {
            node->Owner = nullptr;
        }
        auto finish = [nodes = std::move(nodes)] {
            for (auto& node : nodes) {
                if (node->Alive) {
                    node->Alive = false;
                    if (node->Target.OnCompleted) {
                        Guarded("A stream subscriber's completion", node->Target.OnCompleted);
                    }
                }
            }
        };
        if (FreeingScope::IsActive()) {
            // A subject freed with its object: its waiters continue once the
            // freeing is over (a subscriber disposed meanwhile is skipped).
            FreeingScope::Defer(std::move(finish));
        } else {
            finish();
        }
    }

    std::shared_ptr<detail::SubjectState<T>> _state;
};

template <class T>
class ReactiveProperty {
public:
    explicit ReactiveProperty(T initial = T{})
        : _value(std::move(initial))
    {
    }
    const T& Value() const { return _value; }
    // A subscriber may set the value again while a change is delivered: the
    // new value is queued and delivered after the current one has reached
    // every subscriber, so every subscriber sees every value, in order.
    void SetValue(T value)
    {
        if (value == _value) {
            return;
        }
        _value = std::move(value);
        _pending.push_back(_value);
        if (_delivering) {
            return;
        }
        _delivering = true;
        while (!_pending.empty()) {
            T next = std::move(_pending.front());
            _pending.pop_front();
            _changes.OnNext(next);
        }
        _delivering = false;
    }
    // Delivers the current value at once, then every change.
    [[nodiscard]] Disposable Subscribe(std::function<void(const T&)> onNext)
    {
        onNext(_value);
        return _changes.Subscribe(std::move(onNext));
    }
    Observable<T> AsObservable() const
    {
        const ReactiveProperty* self = this;
        Observable<T> changes = _changes.AsObservable();
        std::weak_ptr<bool> alive = _alive;
        return Observable<T>([self, changes, alive](Observer<T> observer) {
            if (!alive.expired() && observer.OnNext) observer.OnNext(self->_value);
            return changes.Subscribe(std::move(observer));
        });
    }

private:
    T _value;
    std::deque<T> _pending;
    bool _delivering = false;
    Subject<T> _changes;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The error of a wait for the next value of a stream that ended (its
// subject was completed or destroyed) before it delivered one. It is not a
// cancellation: a flow that waits on a button of a scene that vanished
// fails loudly instead of ending as if it had been called off.
class StreamEnded : public std::runtime_error {
public:
    StreamEnded()
        : std::runtime_error("The stream ended before it delivered the value waited for.")
    {
    }
};

namespace detail {

template <class T>
class NextValueWait : public WaitBase {
public:
    NextValueWait(Observable<T> source, CancellationToken token)
        : WaitBase(std::move(token))
        , _source(std::move(source))
    {
    }
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        if (!BeginPark(handle)) {
            return false;
        }
        _parked = true;
        // A source that is already complete (or that delivers at once, as a
        // reactive property does) resumes the task before Subscribe returns;
        // then there is nothing to suspend.
        _resumeNow = true;
        Disposable subscription = _source.Subscribe(Observer<T>{
            [this](const T& value) { Deliver(&value); },
            [this] { Deliver(nullptr); }});
        if (!_parked) {
            AbortPark();
            return false;
        }
        _resumeNow = false;
        _subscription = std::move(subscription);
        return true;
    }
    T await_resume()
    {
        ThrowIfCanceled();
        if (!_value) {
            throw StreamEnded();
        }
        return std::move(*_value);
    }

protected:
    void Unpark() noexcept override
    {
        _parked = false;
        _subscription.Dispose();
    }

private:
    void Deliver(const T* value)
    {
        if (!_parked) {
            return;
        }
        _parked = false;
        if (value != nullptr) {
            _value.emplace(*value);
        }
        if (_resumeNow) {
            return;
        }
        // Dropping the subscription from inside its own delivery is safe.
        Disposable subscription = std::move(_subscription);
        subscription.Dispose();
        ResumeNormally();
    }

    Observable<T> _source;
    Disposable _subscription;
    std::optional<T> _value;
    bool _parked = false;
    bool _resumeNow = false;
};

}  // namespace detail

// Waits for the next value of a stream. Ends with OperationCanceled when the
// token is cancelled, and with StreamEnded when the stream completes first.
template <class T>
detail::NextValueWait<T> NextValue(Observable<T> source, CancellationToken token = {})
{
    return detail::NextValueWait<T>(std::move(source), std::move(token));
}
template <class T>
detail::NextValueWait<T> NextValue(const Subject<T>& subject, CancellationToken token = {})
{
    return detail::NextValueWait<T>(subject.AsObservable(), std::move(token));
}

// The first value of a stream as a task (for WhenAny and friends).
template <class T>
Task<T> FirstAsync(Observable<T> source, CancellationToken token = {})
{
    co_return co_await NextValue(std::move(source), std::move(token));
}

}  // namespace engine

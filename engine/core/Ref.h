#pragma once
// Checked references: a pointer together with the lifetime token of what it
// points at.
//
// Anything kept across frames that points at a scene object or a component
// (a pressed image, a canvas's camera, a label a tween colours) is a Ref, not
// a raw pointer: Get() returns null from the moment the target is destroyed
// (its lifetime token is cancelled then, see GameObject.h), so code that
// checks the Ref never touches freed memory. The arrow and star operators
// check as well and throw DeadReference, naming nothing freed, instead of
// reading a dangling pointer.
//
//     engine::Ref<engine::Image> _pressed = target;      // keeps the token
//     if (engine::Image* image = _pressed.Get()) { ... } // null once it died
//
// A Ref to a LifetimeOwner (every object and component) takes the token from
// the target itself; anything else can be referenced with an explicit token
// that is cancelled when the target goes (Ref(target, token)).

#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include "engine/core/Cancellation.h"
#include "engine/core/Lifetime.h"

namespace engine {

class DeadReference : public std::logic_error {
public:
    DeadReference()
        : std::logic_error("A reference was used after the object it refers to was destroyed.")
    {
    }
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // The target must be alive when the Ref is made.
    Ref(T* target)
        : _target(target)
    {
        if (target != nullptr) {
            if constexpr (std::is_base_of_v<LifetimeOwner, std::remove_const_t<T>>) {
                _token = const_cast<std::remove_const_t<T>*>(target)->GetLifetime().Token();
            } else {
                static_assert(std::is_base_of_v<LifetimeOwner, std::remove_const_t<T>>,
                              "Ref of a type without a lifetime needs its token: Ref(target, token).");
            }
        }
    }
    Ref(T& target)
        : Ref(&target)
    {
    }
    Ref(T* target, CancellationToken token)
        : _target(target)
        , _token(std::move(token))
    {
    }
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    Ref(const Ref<U>& other)
        : _target(other.Unchecked())
        , _token(other.Token())
    {
    }

    // The target, or null when there is none or it has been destroyed.
    T* Get() const noexcept
    {
        return _target != nullptr && !_token.IsCancellationRequested() ? _target : nullptr;
    }
    bool IsAlive() const noexcept { return Get() != nullptr; }
    explicit operator bool() const noexcept { return IsAlive(); }
    T& operator*() const { return Checked(); }
    T* operator->() const { return &Checked(); }
    T& Checked() const
    {
        if (T* target = Get()) {
            return *target;
        }
        throw DeadReference();
    }

    // Whether this refers to `target`, alive or not (never dereferences).
    bool RefersTo(const T* target) const noexcept { return _target == target; }
    // The stored pointer without the check: for identity only.
    T* Unchecked() const noexcept { return _target; }
    const CancellationToken& Token() const noexcept { return _token; }
    void Reset()
    {
        _target = nullptr;
        _token = CancellationToken();
    }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.Get() == b; }

private:
    T* _target = nullptr;
    CancellationToken _token;
};

}  // namespace engine

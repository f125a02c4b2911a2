#pragma once
// Cancellation: sources, tokens and registrations.
//
// A CancellationSource is a shared handle (copying it copies the reference,
// as a source is passed around in the game) to one cancellation state. Its
// tokens observe that state. Cancel() marks it cancelled and then runs every
// registered callback, in registration order, synchronously inside the call:
// a wait that observes the token therefore continues before Cancel returns.
//
// Guarantees:
// - A callback runs at most once. Registering on an already-cancelled token
//   runs the callback at once, inside the registration.
// - After a registration is destroyed its callback never runs.
// - A callback may register, deregister (itself or others), cancel other
//   sources or drop the last handle to the source it runs for.
// - A linked source is cancelled when its parent is (and can be cancelled on
//   its own). Dropping every handle to a source "releases" it: nothing can
//   cancel it any more, and tokens already handed out stay valid forever.
//
// Registrations are intrusive nodes, so waits can embed them without
// allocating. Frame-loop thread only: no locks.

#include <exception>
#include <functional>

namespace engine {

// The error that a cancelled operation ends with.
class OperationCanceled : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was canceled."; }
};

namespace detail {

struct CancellationState;

// A callback slot in a cancellation state's list.
struct RegistrationNode {
    RegistrationNode* Previous = nullptr;
    RegistrationNode* Next = nullptr;
    CancellationState* State = nullptr;
    void (*Invoke)(RegistrationNode*) = nullptr;
    void* Context = nullptr;

    // Links the node into the state's list, or runs it at once when the state
    // is already cancelled. Returns false when it ran at once.
    bool Attach(CancellationState* state);
    void Detach();
};

struct CancellationState {
    int References = 0;
    bool Cancelled = false;
    RegistrationNode* First = nullptr;
    RegistrationNode* Last = nullptr;
    // The link from a linked source to its parent.
    RegistrationNode ParentLink;
    CancellationState* Parent = nullptr;

    void AddReference() { ++References; }
    void Release();
    void Cancel();
};

}  // namespace detail

class CancellationToken {
public:
    // The default token can never be cancelled.
    CancellationToken() = default;
    CancellationToken(const CancellationToken& other);
    CancellationToken& operator=(const CancellationToken& other);
    CancellationToken(CancellationToken&& other) noexcept;
    CancellationToken& operator=(CancellationToken&& other) noexcept;
    ~CancellationToken();

    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const { return _state != nullptr && _state->Cancelled; }
    bool CanBeCanceled() const { return _state != nullptr; }
    void ThrowIfCancellationRequested() const
    {
        if (IsCancellationRequested()) {
            throw OperationCanceled();
        }
    }

    detail::CancellationState* State() const { return _state; }

private:
    friend class CancellationSource;
    explicit CancellationToken(detail::CancellationState* state);
    detail::CancellationState* _state = nullptr;
};

// Runs a callback when a token is cancelled, for as long as it exists.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(const CancellationToken& token, std::function<void()> callback);
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    CancellationRegistration(CancellationRegistration&& other) = delete;
    ~CancellationRegistration();

    void Dispose();

private:
    static void Run(detail::RegistrationNode* node);
    detail::RegistrationNode _node;
    std::function<void()> _callback;
    CancellationToken _token;
};

class CancellationSource {
public:
    CancellationSource();
    CancellationSource(const CancellationSource& other);
    CancellationSource& operator=(const CancellationSource& other);
    CancellationSource(CancellationSource&& other) noexcept;
    CancellationSource& operator=(CancellationSource&& other) noexcept;
    ~CancellationSource();

    // A source that is cancelled when `parent` is.
    static CancellationSource CreateLinked(const CancellationToken& parent);

    CancellationToken Token() const { return CancellationToken(_state); }
    bool IsCancellationRequested() const { return _state->Cancelled; }
    void Cancel();

private:
    detail::CancellationState* _state;
};

}  // namespace engine

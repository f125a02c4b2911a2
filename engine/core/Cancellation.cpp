#include "engine/core/Cancellation.h"

#include <utility>

#include "engine/core/Log.h"

namespace engine {
namespace detail {

bool RegistrationNode::Attach(CancellationState* state)
{
    if (state->Cancelled) {
        Invoke(this);
        return false;
    }
    State = state;
    Previous = state->Last;
    Next = nullptr;
    if (state->Last != nullptr) {
        state->Last->Next = this;
    } else {
        state->First = this;
    }
    state->Last = this;
    return true;
}

void RegistrationNode::Detach()
{
    if (State == nullptr) {
        return;
    }
    if (Previous != nullptr) {
        Previous->Next = Next;
    } else {
        State->First = Next;
    }
    if (Next != nullptr) {
        Next->Previous = Previous;
    } else {
        State->Last = Previous;
    }
    Previous = Next = nullptr;
    State = nullptr;
}

void CancellationState::Release()
{
    if (--References > 0) {
        return;
    }
    ParentLink.Detach();
    if (Parent != nullptr) {
        Parent->Release();
    }
    // Nodes still listed belong to registrations that outlive every handle
    // to this state; that cannot happen because each holds a token.
    delete this;
}

void CancellationState::Cancel()
{
    if (Cancelled) {
        return;
    }
    Cancelled = true;
    // Keep the state alive while callbacks drop handles to it.
    AddReference();
    // Each callback is unlinked before it runs, so callbacks may detach any
    // other node; a node attached now runs at once and never joins the list.
    while (First != nullptr) {
        RegistrationNode* node = First;
        node->Detach();
        node->Invoke(node);
    }
    Release();
}

}  // namespace detail

CancellationToken::CancellationToken(detail::CancellationState* state)
    : _state(state)
{
    if (_state != nullptr) {
        _state->AddReference();
    }
}

CancellationToken::CancellationToken(const CancellationToken& other)
    : CancellationToken(other._state)
{
}

CancellationToken& CancellationToken::operator=(const CancellationToken& other)
{
    if (this != &other) {
        CancellationToken copy(other);
        std::swap(_state, copy._state);
    }
    return *this;
}

CancellationToken::CancellationToken(CancellationToken&& other) noexcept
    : _state(std::exchange(other._state, nullptr))
{
}

CancellationToken& CancellationToken::operator=(CancellationToken&& other) noexcept
{
    std::swap(_state, other._state);
    return *this;
}

CancellationToken::~CancellationToken()
{
    if (_state != nullptr) {
        _state->Release();
    }
}

CancellationRegistration::CancellationRegistration(const CancellationToken& token, std::function<void()> callback)
    : _callback(std::move(callback))
{
    if (!token.CanBeCanceled()) {
        return;
    }
    _node.Invoke = &CancellationRegistration::Run;
    _node.Context = this;
    if (_node.Attach(token.State())) {
        _token = token;
    }
}

CancellationRegistration::~CancellationRegistration() { Dispose(); }

void CancellationRegistration::Dispose()
{
    _node.Detach();
    _callback = nullptr;
    _token = CancellationToken();
}

void CancellationRegistration::Run(detail::RegistrationNode* node)
{
    auto* self = static_cast<CancellationRegistration*>(node->Context);
    // The callback may destroy this registration; run a moved-out copy.
    auto callback = std::move(self->_callback);
    self->_callback = nullptr;
    if (callback) {
        // One callback that throws must not keep the others from running.
        Guarded("A cancellation callback", callback);
    }
}

CancellationSource::CancellationSource()
    : _state(new detail::CancellationState())
{
    _state->AddReference();
}

CancellationSource::CancellationSource(const CancellationSource& other)
    : _state(other._state)
{
    _state->AddReference();
}

CancellationSource& CancellationSource::operator=(const CancellationSource& other)
{
    if (this != &other) {
        CancellationSource copy(other);
        std::swap(_state, copy._state);
    }
    return *this;
}

CancellationSource::CancellationSource(CancellationSource&& other) noexcept
    : CancellationSource(static_cast<const CancellationSource&>(other))
{
    // A moved-from source stays usable (it shares the state); sources are
    // reference handles, so moving is copying.
}

CancellationSource& CancellationSource::operator=(CancellationSource&& other) noexcept
{
    return *this = static_cast<const CancellationSource&>(other);
}

CancellationSource::~CancellationSource() { _state->Release(); }

CancellationSource CancellationSource::CreateLinked(const CancellationToken& parent)
{
    CancellationSource child;
    detail::CancellationState* parentState = parent.State();
    if (parentState == nullptr) {
        return child;
    }
    if (parentState->Cancelled) {
        child.Cancel();
        return child;
    }
    detail::CancellationState* childState = child._state;
    childState->Parent = parentState;
    parentState->AddReference();
    childState->ParentLink.Context = childState;
    childState->ParentLink.Invoke = [](detail::RegistrationNode* node) {
        static_cast<detail::CancellationState*>(node->Context)->Cancel();
    };
    childState->ParentLink.Attach(parentState);
    return child;
}

void CancellationSource::Cancel() { _state->Cancel(); }

}  // namespace engine

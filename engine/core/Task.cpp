#include "engine/core/Task.h"

#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace detail {

PromiseBase::~PromiseBase() { DetachBindings(); }

// Runs at final suspension and again in the destructor, so detaching a node twice has to be
// harmless. Afterwards no token can call into this promise.
void PromiseBase::DetachBindings() noexcept
{
    _binding.Node.Detach();
    for (Binding& binding : _moreBindings) {
        binding.Node.Detach();
    }
}

// The first token uses the inline binding and further distinct ones go to the list; a token with
// an already bound state is ignored. Binding A, A, B leaves A inline and B as the single extra.
void PromiseBase::BindTo(const CancellationToken& token)
{
    if (!token.CanBeCanceled()) {
        return;
    }
    Binding* binding = &_binding;
    if (_binding.Token.CanBeCanceled()) {
        if (_binding.Token.State() == token.State()) {
            return;
        }
        for (Binding& more : _moreBindings) {
            if (more.Token.State() == token.State()) {
                return;
            }
        }
        binding = &_moreBindings.emplace_front();
    }
    binding->Token = token;
    binding->Node.Context = this;
    // The callback receives only the node, so Context is what leads back to the promise.
    binding->Node.Invoke = [](RegistrationNode* node) { static_cast<PromiseBase*>(node->Context)->RequestCancel(); };
    binding->Node.Attach(token.State());
}

void PromiseBase::RequestCancel() noexcept
{
    _cancelRequested = true;
    // Cleared before the call, because the coroutine may park on a new wait while it runs. With no
    // wait parked, only the flag is set.
    if (WaitNode* wait = std::exchange(_currentWait, nullptr)) {
        // Resumes this coroutine, which may end and free this promise.
        wait->CancelWait();
    }
}

// Gives up ownership of the frame. A finished task is reported and destroyed here; a running one
// is listed with the loop and frees itself in OnFinalSuspend.
void PromiseBase::Detach(std::coroutine_handle<> self)
{
    if (self.done()) {
        // Error and place are taken out first, since destroying the frame also destroys this
        // promise.
        std::exception_ptr error = _error;
        std::string place = std::move(_place);
        self.destroy();
        ReportUnobservedError(error, place);
        return;
    }
    _detached = true;
    DetachedHandle = self;
    FrameLoop::Current().DetachedTasks().Add(*this);
}

// Returns the coroutine to run next: the one the listener names, or a no-op. A finished task that
// is not detached keeps its frame, and with it its result, for its owner.
std::coroutine_handle<> PromiseBase::OnFinalSuspend(std::coroutine_handle<> self) noexcept
{
    DetachBindings();
    if (_detached) {
        if (FrameLoop* loop = FrameLoop::TryCurrent()) {
            // Must come before the destroy, as the list links live inside the promise.
            loop->DetachedTasks().Remove(*this);
        }
        std::exception_ptr error = _error;
        std::string place = std::move(_place);
        self.destroy();
        ReportUnobservedError(error, place);
        return std::noop_coroutine();
    }
    if (CompletionListener* listener = std::exchange(_listener, nullptr)) {
        return listener->OnTaskCompleted();
    }
    return std::noop_coroutine();
}

// Inserts at the front using links inside the promise, so nothing is allocated and CancelAll meets
// the newest task first.
void DetachedTaskList::Add(PromiseBase& promise)
{
    promise.DetachedPrevious = nullptr;
    promise.DetachedNext = First;
    if (First != nullptr) {
        First->DetachedPrevious = &promise;
    }
    First = &promise;
}

// Removing a promise that is not listed changes nothing: its links are null and it is not First.
void DetachedTaskList::Remove(PromiseBase& promise)
{
    if (promise.DetachedPrevious != nullptr) {
        promise.DetachedPrevious->DetachedNext = promise.DetachedNext;
    } else if (First == &promise) {
        First = promise.DetachedNext;
    }
    if (promise.DetachedNext != nullptr) {
        promise.DetachedNext->DetachedPrevious = promise.DetachedPrevious;
    }
    promise.DetachedPrevious = promise.DetachedNext = nullptr;
}

void DetachedTaskList::CancelAll()
{
    // First is read afresh on each turn because a cancellation can end other tasks or detach new
    // ones.
    while (First != nullptr) {
        PromiseBase* promise = First;
        promise->RequestCancel();
        // Only the address is compared; a task that ended has already removed itself and freed its
        // promise.
        if (First == promise) {
            // It did not end (a foreign wait); tear its frame down.
            Remove(*promise);
            promise->DetachedHandle.destroy();
        }
    }
}

namespace {
// The place of the error being reported, for the default handler.
std::string_view reportingPlace;

UnobservedErrorHandler& Handler()
{
    // Handlers receive just the exception, so the default one picks up the place from
    // reportingPlace and writes it in parentheses when it is not empty.
    static UnobservedErrorHandler handler = [](std::exception_ptr error) {
        std::string place = "Unobserved task error";
        if (!reportingPlace.empty()) {
            place += " (";
            place += reportingPlace;
            place += ")";
        }
        ReportCallbackError(place, error);
    };
    return handler;
}
}  // namespace

void ReportUnobservedError(const std::exception_ptr& error, std::string_view place)
{
    if (error) {
        // The previous place is put back afterwards, so a report made from within a handler does
        // not lose the outer one.
        std::string_view previous = std::exchange(reportingPlace, place);
        Handler()(error);
        reportingPlace = previous;
    }
}

FrameWait::FrameWait(ScheduledWait::Kind kind, TimeKind clock, double seconds, std::uint64_t frames,
                     std::function<bool()> predicate, CancellationToken token)
    : WaitBase(std::move(token))
    , _predicate(std::move(predicate))
    , _frames(frames)
{
    _node.WaitKind = kind;
    _node.Clock = clock;
    _node.RemainingSeconds = seconds;
}

// Valid only before Schedule: from then on the scheduler and the node hold pointers into the old
// object.
FrameWait::FrameWait(FrameWait&& other) noexcept
    : WaitBase(std::move(other))
    , _node(other._node)
    , _predicate(std::move(other._predicate))
    , _frames(other._frames)
{
}

// A frame may be destroyed while parked, as CancelAll does; the scheduler must not keep a node
// inside it.
FrameWait::~FrameWait() { Unpark(); }

void FrameWait::Schedule()
{
    FrameLoop& loop = FrameLoop::Current();
    std::uint64_t frame = loop.Time().FrameCount;
    // Counted from the frame on which the task parks, not the one on which the wait was created:
    // three frames parked on frame 10 gives 13.
    _node.TargetFrame = frame + _frames;
    _node.Predicate = &_predicate;
    _node.Context = this;
    _node.Fire = [](ScheduledWait* node) { static_cast<FrameWait*>(node->Context)->ResumeNormally(); };
    loop.Waits().Add(_node, frame);
}

void FrameWait::Unpark() noexcept
{
    if (_node.Scheduler != nullptr) {
        _node.Scheduler->Remove(_node);
    }
}

void FrameWait::await_resume() const
{
    // Cancellation is checked first, so it wins over an error stored on the node.
    ThrowIfCanceled();
    if (_node.Error) {
        std::rethrow_exception(_node.Error);
    }
}

CombinedWait::CombinedWait(Mode mode, std::vector<TaskReference> tasks)
    : _mode(mode)
    , _tasks(std::move(tasks))
    , _listeners(_tasks.size())
{
    // The tasks will hold pointers to these listeners, and the listeners point to this object, so
    // neither may move once parked.
    for (std::size_t i = 0; i < _listeners.size(); ++i) {
        _listeners[i].Owner = this;
        _listeners[i].Index = static_cast<int>(i);
    }
}

CombinedWait::~CombinedWait() { ClearListeners(); }

bool CombinedWait::AllDone() const
{
    for (const TaskReference& task : _tasks) {
        if (!task.IsDone()) {
            return false;
        }
    }
    return true;
}

bool CombinedWait::await_ready()
{
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        if (!_tasks[i].IsDone()) {
            continue;
        }
        if (_mode == Mode::Any) {
            _winner = static_cast<int>(i);
            CancelOthers(_winner);
            return true;
        }
        if (_tasks[i].Promise != nullptr && _tasks[i].Promise->Error() && _firstFailure < 0) {
            _firstFailure = static_cast<int>(i);
        }
    }
    if (_mode == Mode::Any) {
        return _tasks.empty();
    }
    if (_firstFailure >= 0) {
        if (_mode == Mode::AllUntilFailure) {
            return true;
        }
        CancelOthers(-1);
    }
    return AllDone();
}

bool CombinedWait::Park()
{
    // Checking all tasks before claiming one means a throw leaves no listener behind.
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        if (!_tasks[i].IsDone() && _tasks[i].Promise->HasListener()) {
            // Taken by another awaiter: fail before claiming any.
            throw TaskAlreadyAwaited();
        }
    }
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        if (!_tasks[i].IsDone()) {
            _tasks[i].Promise->SetListener(&_listeners[i]);
        }
    }
    _parked = true;
    _parent->SetCurrentWait(this);
    return true;
}

// Passing -1 spares none. IsDone is asked again for each task, because cancelling one can finish
// another.
void CombinedWait::CancelOthers(int except) noexcept
{
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        if (static_cast<int>(i) != except && !_tasks[i].IsDone()) {
            _tasks[i].Promise->RequestCancel();
        }
    }
}

void CombinedWait::CancelAll() noexcept { CancelOthers(-1); }

void CombinedWait::ClearListeners() noexcept
{
    // Before parking, a listener on these tasks may belong to another awaiter and must not be
    // cleared.
    if (!_parked) {
        return;
    }
    _parked = false;
    for (std::size_t i = 0; i < _tasks.size(); ++i) {
        if (!_tasks[i].IsDone()) {
            _tasks[i].Promise->SetListener(nullptr);
        }
    }
}

std::coroutine_handle<> CombinedWait::OnChildCompleted(int index) noexcept
{
    const TaskReference& child = _tasks[static_cast<std::size_t>(index)];
    if (_mode != Mode::Any && child.Promise->Error() && _firstFailure < 0) {
        _firstFailure = index;
    }
    if (_resolving) {
        if (_winner < 0) {
            _winner = index;
        }
        return std::noop_coroutine();
    }
    if (_mode == Mode::Any) {
        _winner = index;
        _resolving = true;
        ClearListeners();
        CancelOthers(index);
        _resolving = false;
    } else if (_mode == Mode::AllUntilFailure) {
        if (_firstFailure < 0 && !AllDone()) {
            return std::noop_coroutine();
        }
        ClearListeners();
    } else {
        if (_firstFailure >= 0) {
            _resolving = true;
            CancelOthers(-1);
            _resolving = false;
        }
        if (!AllDone()) {
            return std::noop_coroutine();
        }
        ClearListeners();
    }
    _parent->ClearCurrentWait(this);
    return _parentHandle;
}

void CombinedWait::CancelWait() noexcept
{
    _canceled = true;
    _resolving = true;
    CancelAll();
    _resolving = false;
    // Tasks that outlast their cancellation must not call into this wait, which may vanish with
    // the resume below.
    ClearListeners();
    _parent->ClearCurrentWait(this);
    PromiseBase::Resume(_parent, _parentHandle);
}

int CombinedWait::await_resume()
{
    // The outcome of every task is seen here (the losers' errors are
    // dropped on purpose).
    for (const TaskReference& task : _tasks) {
        // Those still running after a failure report their own outcome.
        if (task.Promise != nullptr && (_mode != Mode::AllUntilFailure || task.IsDone())) {
            task.Promise->MarkObserved();
        }
    }
    if (_canceled) {
        throw OperationCanceled();
    }
    if (_mode == Mode::Any) {
        if (_winner >= 0) {
            const TaskReference& winner = _tasks[static_cast<std::size_t>(_winner)];
            if (winner.Promise != nullptr && winner.Promise->Error()) {
                std::rethrow_exception(winner.Promise->Error());
            }
        }
        return _winner;
    }
    if (_firstFailure >= 0) {
        std::rethrow_exception(_tasks[static_cast<std::size_t>(_firstFailure)].Promise->Error());
    }
    return 0;
}

}  // namespace detail

UnobservedErrorHandler SetUnobservedErrorHandler(UnobservedErrorHandler handler)
{
    // Returns the handler it replaces, so a caller can restore it later.
    return std::exchange(detail::Handler(), std::move(handler));
}

detail::FrameWait Delay(double seconds, CancellationToken token, TimeKind clock)
{
    return detail::FrameWait(detail::ScheduledWait::Kind::Seconds, clock, seconds, 0, nullptr, std::move(token));
}

detail::FrameWait DelayFrames(int frames, CancellationToken token)
{
    // Clamped before the conversion to unsigned, so 0 and -5 both wait one frame instead of -5
    // becoming a huge count.
    return detail::FrameWait(detail::ScheduledWait::Kind::Frames, TimeKind::Scaled, 0,
                             static_cast<std::uint64_t>(frames < 1 ? 1 : frames), nullptr, std::move(token));
}

detail::FrameWait Yield(CancellationToken token) { return DelayFrames(1, std::move(token)); }

detail::FrameWait WaitUntil(std::function<bool()> predicate, CancellationToken token)
{
    return detail::FrameWait(detail::ScheduledWait::Kind::Until, TimeKind::Scaled, 0, 0, std::move(predicate),
                             std::move(token));
}

}  // namespace engine

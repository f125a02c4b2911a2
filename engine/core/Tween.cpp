#include "engine/core/Tween.h"

#include <cmath>
#include <numbers>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"

namespace engine {

// Expects t in 0..1, which EasedProgress ensures by clamping. The InOut curves join two mirrored
// halves: InOutQuad gives 0.125 at t = 0.25 and 0.875 at t = 0.75.
float EaseValue(Ease ease, float t)
{
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
        float u = 1 - t;
        return 1 - u * u * u;
    }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    case Ease::InSine: return 1 - std::cos(t * std::numbers::pi_v<float> / 2);
    case Ease::OutSine: return std::sin(t * std::numbers::pi_v<float> / 2);
    case Ease::InOutSine: return -(std::cos(std::numbers::pi_v<float> * t) - 1) / 2;
    }
    return t;
}

TweenBase::~TweenBase()
{
    // The nodes hold a raw pointer to this tween in Context, so they must leave their tokens
    // before the object goes away.
    _linkNode.Detach();
    _targetNode.Detach();
}

// Registers a callback that drops the tween on cancellation. Detaching first lets a later token
// replace an earlier one, and a token that can never be cancelled leaves the node detached.
void TweenBase::Watch(detail::RegistrationNode& node, const CancellationToken& token)
{
    node.Detach();
    if (!token.CanBeCanceled()) {
        return;
    }
    node.Context = this;
    // Drop is virtual, so cancelling a sequence's token also reaches the tweens it holds.
    node.Invoke = [](detail::RegistrationNode* self) { static_cast<TweenBase*>(self->Context)->Drop(); };
    node.Attach(token.State());
}

void TweenBase::LinkToken(CancellationToken token)
{
    Link = std::move(token);
    Watch(_linkNode, Link);
}

void TweenBase::TargetToken(CancellationToken token)
{
    Target = std::move(token);
    Watch(_targetNode, Target);
}

void TweenBase::Drop() noexcept
{
    // Set before the actions are released, so code run by the destructors of their captures
    // already sees an ended tween.
    Ended = true;
    _linkNode.Detach();
    _targetNode.Detach();
    // Released now: what the actions captured may be dying right now.
    auto onComplete = std::move(OnComplete);
    auto onKill = std::move(OnKill);
    OnComplete = nullptr;
    OnKill = nullptr;
}

namespace {

// 2^53: from here on every double is an even whole number.
constexpr double ExactWholeNumbers = 9007199254740992.0;

}  // namespace

void TweenBase::GoTo(double position)
{
    if (position < Delay) {
        // Running backward past the start (a yoyo sequence): rest at the
        // start state rather than where the last frame left it.
        if (Started) {
            EvaluateLoop(0);
        }
        return;
    }
    if (!Started) {
        Started = true;
        OnStart();
    }
    double loopPosition = position - Delay;
    long long loopIndex = 0;
    double loopTime = Duration;
    if (Duration > 0) {
        // The loops gone by, as a double: an endless tween far shorter than a
        // frame passes more of them than a long long holds.
        double loopsDone = std::floor(loopPosition / Duration);
        int loops = Loops < 1 ? 1 : Loops;
        if (!IsEndless() && loopsDone >= loops) {
            loopIndex = loops - 1;
            loopTime = Duration;
        } else if (loopsDone < ExactWholeNumbers) {
            loopIndex = static_cast<long long>(loopsDone);
            loopTime = loopPosition - loopsDone * Duration;
        } else {
            // Past the whole numbers a double holds exactly (every one of
            // them even): the time within the loop is all there is to know.
            loopTime = std::fmod(loopPosition, Duration);
        }
    } else {
        loopIndex = IsEndless() ? 0 : (Loops < 1 ? 0 : Loops - 1);
    }
    if (Loop == LoopType::Yoyo && loopIndex % 2 == 1) {
        loopTime = Duration - loopTime;
    }
    EvaluateLoop(loopTime);
}

// -- Handle ------------------------------------------------------------------

TweenHandle& TweenHandle::SetEase(Ease ease)
{
    if (auto tween = Lock()) tween->EaseType = ease;
    return *this;
}

TweenHandle& TweenHandle::SetDelay(double seconds)
{
    if (auto tween = Lock()) tween->Delay = seconds;
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type)
{
    if (auto tween = Lock()) {
        tween->Loops = loops;
        tween->Loop = type;
    }
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> action)
{
    if (auto tween = Lock()) tween->OnComplete = std::move(action);
    return *this;
}

TweenHandle& TweenHandle::OnKill(std::function<void()> action)
{
    if (auto tween = Lock()) tween->OnKill = std::move(action);
    return *this;
}

TweenHandle& TweenHandle::LinkTo(CancellationToken token)
{
    // An ended tween takes no new token, so no fresh registration is made for it.
    if (auto tween = Lock(); tween && !tween->Ended) tween->LinkToken(std::move(token));
    return *this;
}

TweenHandle& TweenHandle::SetTarget(CancellationToken token)
{
    if (auto tween = Lock(); tween && !tween->Ended) tween->TargetToken(std::move(token));
    return *this;
}

bool TweenHandle::IsActive() const
{
    auto tween = Lock();
    return tween && !tween->Ended;
}

void TweenHandle::Kill(KillMode mode)
{
    auto tween = Lock();
    // A tween held by a sequence can't be killed through its own handle. The sequence ends it by
    // calling TweenRunner::End directly, which has no such check.
    if (!tween || tween->Ended || tween->InSequence) {
        return;
    }
    TweenRunner::End(*tween, mode);
}

// -- Runner ------------------------------------------------------------------

TweenRunner::~TweenRunner()
{
    // Tweens still running when the loop goes away end without touching
    // their targets; their kill actions are not run (nothing may rely on a
    // loop that is being destroyed).
    for (auto& tween : _tweens) {
        // Handles can outlive the runner if something else still holds the tween; with Ended set,
        // IsActive is false and Kill does nothing.
        tween->Ended = true;
    }
}

TweenHandle TweenRunner::Add(std::shared_ptr<TweenBase> tween)
{
    tween->CreatedFrame = _loop.Time().FrameCount;
    TweenHandle handle(tween);
    _tweens.push_back(std::move(tween));
    ++_running;
    return handle;
}

// Leaves the tween in the runner's list, so it can be called in the middle of Advance's walk.
// Completion is refused for endless tweens, which have no finite end, and for orphaned ones, whose
// target must not be written; both are then simply stopped.
void TweenRunner::End(TweenBase& tween, KillMode mode)
{
    if (tween.Ended) {
        return;
    }
    bool complete = mode == KillMode::Complete && !tween.IsEndless() && !tween.IsOrphaned();
    if (complete) {
        tween.Position = tween.TotalDuration();
        tween.GoTo(tween.Position);
    }
    // Set before any action runs, so an action that kills this same tween returns at once instead
    // of ending it twice.
    tween.Ended = true;
    // The actions may start or kill other tweens; move them out first.
    auto onComplete = std::move(tween.OnComplete);
    auto onKill = std::move(tween.OnKill);
    tween.OnComplete = nullptr;
    tween.OnKill = nullptr;
    // Comes before the tween's own actions, so the OnKill of each tween in a sequence runs before
    // the sequence's OnComplete and OnKill.
    tween.OnEnded(complete);
    if (complete && onComplete) {
        Guarded("A tween's OnComplete action", onComplete);
    }
    if (onKill) {
        Guarded("A tween's OnKill action", onKill);
    }
}

bool TweenRunner::Advance(double deltaSeconds)
{
    _frame = _loop.Time().FrameCount;
    bool evaluated = false;
    // Index walk: actions may add tweens (they wait for the next frame).
    for (std::size_t i = 0; i < _tweens.size(); ++i) {
        TweenBase* tween = _tweens[i].get();
        if (tween->Ended || tween->InSequence || tween->CreatedFrame >= _frame) {
            continue;
        }
        if (tween->IsOrphaned()) {
            tween->Drop();
            continue;
        }
        tween->Position += deltaSeconds;
        double total = tween->TotalDuration();
        bool finished = tween->Position >= total - 1e-6;
        tween->GoTo(finished ? total : tween->Position);
        evaluated = true;
        if (finished) {
            End(*tween, KillMode::Complete);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _tweens.size(); ++i) {
        if (!_tweens[i]->Ended && !_tweens[i]->InSequence) {
            if (kept != i) {
                _tweens[kept] = std::move(_tweens[i]);
            }
            ++kept;
        }
    }
    _tweens.resize(kept);
    _running = kept;
    return evaluated;
}

// -- Sequence ----------------------------------------------------------------

namespace {

// A tween whose value is the state of other tweens: each loop time is converted to a local
// position for every item. Duration grows as items are placed.
class SequenceTween : public TweenBase {
public:
    struct Item {
        std::shared_ptr<TweenBase> Tween;
        double Start;
        bool Completed = false;
    };
    std::vector<Item> Items;
    double LastStart = 0;

    void Drop() noexcept override
    {
        TweenBase::Drop();
        for (Item& item : Items) {
            item.Tween->Drop();
        }
    }
    // The tweens held end with the sequence: those not yet past their end
    // (a killed sequence) are stopped; every one gets its OnKill.
    void OnEnded(bool completed) override
    {
        (void)completed;
        // Works on a copy, since an OnKill action could append to this sequence and reallocate
        // Items during the walk.
        std::vector<Item> items = Items;
        for (Item& item : items) {
            if (!item.Tween->Ended) {
                // Stop rather than Complete, because EvaluateLoop has already run OnComplete for
                // the items that reached their end.
                TweenRunner::End(*item.Tween, KillMode::Stop);
            }
        }
    }

    void Place(const TweenHandle& handle, double start)
    {
        auto tween = handle.Lock();
        if (!tween || tween->InSequence || tween.get() == this) {
            return;
        }
        tween->InSequence = true;
        // An endless tween would make the sequence's Duration infinite, so it is cut to a single
        // loop.
        if (tween->IsEndless()) {
            tween->Loops = 1;
        }
        Items.push_back({tween, start});
        LastStart = start;
        // The longest item decides the length: a 2 s tween joined by a 3 s one gives Duration 3,
        // and the next Append starts at 3.
        Duration = std::max(Duration, start + tween->TotalDuration());
    }

protected:
    void EvaluateLoop(double loopTime) override
    {
        // Indexing and the local shared_ptr keep the walk valid if an OnComplete action appends to
        // the sequence.
        for (std::size_t i = 0; i < Items.size(); ++i) {
            std::shared_ptr<TweenBase> tween = Items[i].Tween;
            if (tween->Ended || tween->IsOrphaned()) {
                continue;
            }
            // Negative until the item's start. For an item at 2 s and loopTime 1.5 it is -0.5, so
            // GoTo leaves an unstarted tween alone and puts a started one back at its start state.
            double local = loopTime - Items[i].Start;
            double total = tween->TotalDuration();
            tween->GoTo(local > total ? total : local);
            // Completed is never reset, so OnComplete runs once even when the sequence loops or
            // runs backward.
            if (local >= total - 1e-6 && !Items[i].Completed) {
                Items[i].Completed = true;
                if (auto onComplete = tween->OnComplete) {
                    Guarded("A tween's OnComplete action", onComplete);
                }
            }
        }
    }
};

}  // namespace

Sequence::Sequence()
{
    auto tween = std::make_shared<SequenceTween>();
    tween->EaseType = Ease::Linear;
    _handle = Tweens::Add(std::move(tween));
}

Sequence& Sequence::Append(const TweenHandle& tween)
{
    // The cast holds because the constructor always stores a SequenceTween in _handle. Once the
    // sequence is gone, Lock gives null and the call is ignored.
    if (auto sequence = std::static_pointer_cast<SequenceTween>(_handle.Lock())) {
        sequence->Place(tween, sequence->Duration);
    }
    return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween)
{
    if (auto sequence = std::static_pointer_cast<SequenceTween>(_handle.Lock())) {
        sequence->Place(tween, sequence->LastStart);
    }
    return *this;
}

Sequence& Sequence::Insert(double time, const TweenHandle& tween)
{
    if (auto sequence = std::static_pointer_cast<SequenceTween>(_handle.Lock())) {
        sequence->Place(tween, time);
    }
    return *this;
}

Sequence& Sequence::AppendInterval(double seconds)
{
    if (auto sequence = std::static_pointer_cast<SequenceTween>(_handle.Lock())) {
        // A Join after the interval starts where the interval begins. With Duration 2 and an
        // interval of 1, Join places at 2 and Append at 3.
        sequence->LastStart = sequence->Duration;
        sequence->Duration += seconds;
    }
    return *this;
}

// -- Builders ----------------------------------------------------------------

namespace Tweens {

TweenHandle Add(std::shared_ptr<TweenBase> tween) { return FrameLoop::Current().Tweens().Add(std::move(tween)); }

namespace {
// Shared by the To overloads. The getter is only stored here; it is first called from OnStart,
// once any delay has passed.
template <class T>
TweenHandle MakeValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end, double duration)
{
    auto tween = std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end);
    tween->Duration = duration;
    return Add(std::move(tween));
}
}  // namespace

TweenHandle To(std::function<float()> getter, std::function<void(const float&)> setter, float end, double duration)
{
    return MakeValueTween<float>(std::move(getter), std::move(setter), end, duration);
}
TweenHandle To(std::function<Color()> getter, std::function<void(const Color&)> setter, Color end, double duration)
{
    return MakeValueTween<Color>(std::move(getter), std::move(setter), end, duration);
}
TweenHandle To(std::function<Vector2()> getter, std::function<void(const Vector2&)> setter, Vector2 end,
               double duration)
{
    return MakeValueTween<Vector2>(std::move(getter), std::move(setter), end, duration);
}
TweenHandle To(std::function<Vector3()> getter, std::function<void(const Vector3&)> setter, Vector3 end,
               double duration)
{
    return MakeValueTween<Vector3>(std::move(getter), std::move(setter), end, duration);
}

}  // namespace Tweens
}  // namespace engine

#pragma once
// Tweens: values that change over game time.
//
// Model
// - A tween is a timeline: an optional delay, then one loop of `Duration`
//   seconds repeated `Loops` times (-1: endless), each loop either restarting
//   or running backward (yoyo). The runner owns every tween; a TweenHandle is
//   a weak reference that stays safe to use after the tween has ended.
// - Evaluation is by position: the runner advances a tween's position by the
//   frame's game time in the tween stage and evaluates the timeline there, so
//   loops, yoyo and sequences are exact whatever the frame rate.
// - Value tweens read their start value through the getter when they start
//   (after the delay), unless From() gave one, and write through the setter.
// - A tween created during frame N first advances in frame N + 1, like a
//   wait; so a 1 s tween and a 1 s delay started together end in the same
//   frame.
// - A sequence owns the tweens appended to it and plays them on its own
//   timeline; the sequence has loops and yoyo of its own.
// - Ending: a tween that reaches its end calls OnComplete, then OnKill. Kill()
//   stops it where it is (OnKill only); Kill(KillMode::Complete) jumps to the
//   end first (endless loops cannot complete and are just killed).
// - Actions (OnComplete, OnKill) that throw are logged with their place;
//   the other tweens go on. Tweens inside a sequence get their actions too:
//   OnComplete when the sequence's timeline first passes their end, OnKill
//   when the sequence ends.
// - Lifetimes: LinkTo(token) binds a tween to an object: the moment the
//   token is cancelled (the object is destroyed) the tween is dropped, and
//   none of its actions runs, then or later (they may capture the object).
//   SetTarget(token) does the same for the object whose value the tween
//   writes; helpers that tween scene objects set it always, so a tween never
//   writes into a destroyed object. A sequence dropped this way drops the
//   tweens it holds.
// - The default ease, used when none is set, is Ease::OutQuad.

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class FrameLoop;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine };
inline constexpr Ease DefaultEase = Ease::OutQuad;
float EaseValue(Ease ease, float t);

enum class LoopType { Restart, Yoyo };
enum class KillMode { Stop, Complete };

class TweenBase {
public:
    TweenBase() = default;
    TweenBase(const TweenBase&) = delete;
    TweenBase& operator=(const TweenBase&) = delete;
    virtual ~TweenBase();

    double Duration = 0;
    double Delay = 0;
    int Loops = 1;
    LoopType Loop = LoopType::Restart;
    Ease EaseType = DefaultEase;
    std::function<void()> OnComplete;
    std::function<void()> OnKill;
    CancellationToken Link;
    CancellationToken Target;

    double Position = 0;
    std::uint64_t CreatedFrame = 0;
    bool Started = false;
    bool Ended = false;
    bool InSequence = false;

    bool IsEndless() const { return Loops < 0; }
    double TotalDuration() const
    {
        return IsEndless() ? std::numeric_limits<double>::infinity() : Delay + Duration * (Loops < 1 ? 1 : Loops);
    }
    bool IsOrphaned() const { return Link.IsCancellationRequested() || Target.IsCancellationRequested(); }
    // Evaluates the timeline at a position and applies the value.
    void GoTo(double position);
    // Bind the tween to the lifetime of what it belongs to / writes into:
    // the moment that token is cancelled the tween is dropped, without its
    // actions (they may capture the object that just died).
    void LinkToken(CancellationToken token);
    void TargetToken(CancellationToken token);
    // Ends the tween at once without running any action.
    virtual void Drop() noexcept;
    // Called once when the runner ends the tween (a sequence ends the tweens
    // it holds here).
    virtual void OnEnded(bool completed) { (void)completed; }

protected:
    virtual void OnStart() {}
    // `loopTime` runs from 0 to Duration within one loop (already mirrored
    // for the backward half of a yoyo).
    virtual void EvaluateLoop(double loopTime) = 0;
    float EasedProgress(double loopTime) const
    {
        float t = Duration <= 0 ? 1.0f : static_cast<float>(loopTime / Duration);
        return EaseValue(EaseType, t < 0 ? 0 : t > 1 ? 1 : t);
    }

private:
    void Watch(detail::RegistrationNode& node, const CancellationToken& token);
    detail::RegistrationNode _linkNode;
    detail::RegistrationNode _targetNode;
};

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<TweenBase> tween)
        : _tween(std::move(tween))
    {
    }

    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetDelay(double seconds);
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    TweenHandle& OnComplete(std::function<void()> action);
    TweenHandle& OnKill(std::function<void()> action);
    TweenHandle& LinkTo(CancellationToken token);
    TweenHandle& SetTarget(CancellationToken token);

    bool IsActive() const;
    void Kill(KillMode mode = KillMode::Stop);
    void Complete() { Kill(KillMode::Complete); }

    std::shared_ptr<TweenBase> Lock() const { return _tween.lock(); }

private:
    std::weak_ptr<TweenBase> _tween;
};

class Sequence {
public:
    Sequence();
    // Moves the tween into the sequence, after everything already in it.
    Sequence& Append(const TweenHandle& tween);
    // Plays the tween alongside the last appended one.
    Sequence& Join(const TweenHandle& tween);
    Sequence& Insert(double time, const TweenHandle& tween);
    Sequence& AppendInterval(double seconds);
    TweenHandle Handle() const { return _handle; }
    // Fluent shortcuts to the sequence's own timeline.
    Sequence& SetLoops(int loops, LoopType type = LoopType::Restart)
    {
        _handle.SetLoops(loops, type);
        return *this;
    }
    Sequence& LinkTo(CancellationToken token)
    {
        _handle.LinkTo(std::move(token));
        return *this;
    }

private:
    TweenHandle _handle;
};

// The runner, owned by the frame loop whose frames it counts.
class TweenRunner {
public:
    explicit TweenRunner(const FrameLoop& loop)
        : _loop(loop)
    {
    }
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;
    ~TweenRunner();

    TweenHandle Add(std::shared_ptr<TweenBase> tween);
    // Advances every running tween; returns whether any was evaluated.
    bool Advance(double deltaSeconds);
    std::size_t RunningCount() const { return _running; }
    // Ends a tween: completes it first if asked, then calls its actions.
    static void End(TweenBase& tween, KillMode mode);

private:
    const FrameLoop& _loop;
    std::vector<std::shared_ptr<TweenBase>> _tweens;
    std::size_t _running = 0;
    std::uint64_t _frame = 0;
};

// Value tweens through a getter and a setter.
template <class T>
class ValueTween : public TweenBase {
public:
    ValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end)
        : _getter(std::move(getter))
        , _setter(std::move(setter))
        , _end(end)
    {
    }
    void SetFrom(T from)
    {
        _start = from;
        _hasFrom = true;
    }

protected:
    void OnStart() override
    {
        if (!_hasFrom) {
            _start = _getter();
        }
    }
    void EvaluateLoop(double loopTime) override { _setter(LerpValue(_start, _end, EasedProgress(loopTime))); }

private:
    std::function<T()> _getter;
    std::function<void(const T&)> _setter;
    T _start{};
    T _end;
    bool _hasFrom = false;
};

// Reveals a rich-text string character by character; tags are never split
// (they appear whole, with the first character after them). The setter gets
// a view into the tween's own copy of the text, called only when the
// visible count changes.
namespace Tweens {
// Hands a tween to the current frame loop's runner.
TweenHandle Add(std::shared_ptr<TweenBase> tween);
TweenHandle To(std::function<float()> getter, std::function<void(const float&)> setter, float end, double duration);
TweenHandle To(std::function<Color()> getter, std::function<void(const Color&)> setter, Color end, double duration);
TweenHandle To(std::function<Vector2()> getter, std::function<void(const Vector2&)> setter, Vector2 end,
               double duration);
TweenHandle To(std::function<Vector3()> getter, std::function<void(const Vector3&)> setter, Vector3 end,
               double duration);
// Like To, with a start value instead of reading the getter.
template <class T>
TweenHandle FromTo(std::function<void(const T&)> setter, T from, T end, double duration)
{
    auto tween = std::make_shared<ValueTween<T>>([from] { return from; }, std::move(setter), end);
    tween->SetFrom(from);
    tween->Duration = duration;
    return Add(std::move(tween));
}
}  // namespace Tweens

}  // namespace engine

/*
 * Checks the delivery, completion and subscription-lifetime rules of the streams, mostly by
 * recording calls in vectors and comparing the exact order. Values are published from the test
 * body and the callbacks run inside that call, so results can be checked on the next line without
 * stepping frames. Only the throttle test steps the driver, because its window is measured in game
 * time. The later cases cover the edges: a throwing subscriber, a nested SetValue, and a Lifetime
 * that collects thousands of ended subscriptions.
 */
#include "engine/core/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"

namespace engine {
namespace {

class StreamTest : public ::testing::Test {
protected:
    // Declared before the driver, which is constructed from a reference to it; members initialise
    // in declaration order.
    FrameLoop loop;
    DeterministicDriver driver{loop};
};

TEST_F(StreamTest, DeliveryStaysCorrectWhileSubscribersChange)
{
    Subject<int> subject;
    std::vector<std::string> calls;
    // These two exist before the first subscription because its callback captures them by
    // reference.
    Disposable second;
    Disposable late;
    Disposable first = subject.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        // Disposes a later subscriber and adds a new one mid-delivery.
        second.Dispose();
        // Runs on both publishes; the check keeps the second one from subscribing again.
        if (!late.IsActive()) late = subject.Subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = subject.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    // Declared apart from its assignment so that the callback can capture the handle it will
    // dispose.
    Disposable self;
    self = subject.Subscribe([&](int v) {
        calls.push_back("self " + std::to_string(v));
        self.Dispose();
    });
    // The delivery fixes its count at three nodes: first, second and self. Second is already dead
    // when its turn comes, and late sits at index 3, past the count, so it first hears the value
    // 2.
    subject.OnNext(1);
    subject.OnNext(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "self 1", "first 2", "late 2"}));
}

TEST_F(StreamTest, SubjectMayBeDestroyedByItsOwnSubscriber)
{
    auto subject = std::make_unique<Subject<>>();
    int calls = 0;
    Disposable a = subject->Subscribe([&](Unit) {
        ++calls;
        // Destroying the subject empties the node list, so the running loop stops at its size
        // check. The callback itself stays alive because the loop holds its node.
        subject.reset();
    });
    Disposable b = subject->Subscribe([&](Unit) { ++calls; });
    subject->OnNext();
    // The second subscriber was completed by the destruction, not called.
    EXPECT_EQ(calls, 1);
    // Disposing a subscription whose subject is gone does nothing.
    a.Dispose();
    b.Dispose();
}

TEST_F(StreamTest, ReactivePropertyDeliversCurrentValueThenChangesOnly)
{
    ReactiveProperty<bool> property(false);
    std::vector<bool> seen;
    Disposable subscription = property.Subscribe([&](bool v) { seen.push_back(v); });
    property.SetValue(false);
    property.SetValue(true);
    property.SetValue(true);
    property.SetValue(false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));

    std::vector<int> mapped;
    // The property holds false here, so subscribing through Select records 0 before any change.
    Disposable viaObservable =
        property.AsObservable().Select([](bool v) { return v ? 1 : 0; }).Subscribe([&](int v) { mapped.push_back(v); });
    property.SetValue(true);
    EXPECT_EQ(mapped, (std::vector<int>{0, 1}));
}

TEST_F(StreamTest, ThrottleFirstDropsClicksInsideTheWindow)
{
    Subject<> clicks;
    std::vector<std::uint64_t> frames;
    Disposable subscription =
        clicks.AsObservable().ThrottleFirst(1.0).Subscribe([&](Unit) { frames.push_back(loop.Time().FrameCount); });
    // Clicks on frames 1, 30, 60, 61, 100, 121: the window is one second.
    for (std::uint64_t frame = 1; frame <= 130; ++frame) {
        // Stepping comes before the click, so a click belongs to the frame just begun.
        driver.Step();
        if (frame == 1 || frame == 30 || frame == 60 || frame == 61 || frame == 100 || frame == 121) clicks.OnNext();
    }
    // The numbers rest on 60 steps making one second. The click on frame 1 closes the window until
    // frame 61, so 30 and 60 are dropped; 61 lands on the end of the window and passes, and the
    // next window runs to 121.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 61, 121}));
}

TEST_F(StreamTest, NextValueResumesInsideThePublishInSubscriptionOrder)
{
    // The title's order: its wait for a picked chapter subscribed first, so
    // it finishes (and stores the pick) before the dialog's source is cancelled.
    Subject<std::string> picks;
    std::vector<std::string> order;
    CancellationSource dialog;
    // The body runs up to its first wait inside Async, so this subscription is in place before
    // cancelDialog is added below.
    auto title = Async([&]() -> Task<> {
        std::string path = co_await NextValue(picks);
        order.push_back("title stored " + path);
    });
    Disposable cancelDialog = picks.Subscribe([&](const std::string&) {
        order.push_back("cancel dialog");
        dialog.Cancel();
    });
    auto dialogWait = Async([&]() -> Task<> {
        try {
            co_await Delay(100, dialog.Token());
        } catch (const OperationCanceled&) {
            order.push_back("dialog ended");
            // Rethrowing lets the task end as canceled, which the last expectation checks;
            // swallowing the exception would end it normally.
            throw;
        }
    });
    picks.OnNext("NovelData/Chapter3");
    EXPECT_EQ(order, (std::vector<std::string>{"title stored NovelData/Chapter3", "cancel dialog", "dialog ended"}));
    EXPECT_TRUE(title.IsCompleted());
    EXPECT_TRUE(dialogWait.IsCanceled());
}

TEST_F(StreamTest, WaitOnAStreamThatGoesAwayFailsWithStreamEnded)
{
    auto button = std::make_unique<Subject<>>();
    auto wait = Async([&]() -> Task<> { co_await NextValue(*button); });
    // Destruction completes the subject, which resumes the waiting task inside this call, so no
    // frame has to pass.
    button.reset();
    // Not a cancellation: a flow waiting on a vanished button fails loudly.
    ASSERT_TRUE(wait.IsCompleted());
    EXPECT_FALSE(wait.IsCanceled());
    EXPECT_THROW(wait.Result(), StreamEnded);
    LogCapture log;
    // Nothing here parks for long: the stream completes before it is awaited, so the error is
    // already stored when the task is forgotten and is reported within this statement.
    Async([]() -> Task<> {
        Subject<> gone;
        auto first = FirstAsync(gone.AsObservable());
        gone.Complete();
        co_await first;
    }).Forget();
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Unobserved task error: The stream ended before it delivered the value waited for."));

    // A reactive property delivers at once, so the wait does not park.
    ReactiveProperty<int> value(5);
    auto immediate = FirstAsync(value.AsObservable());
    ASSERT_TRUE(immediate.IsCompleted());
    EXPECT_EQ(immediate.Result(), 5);
}

TEST_F(StreamTest, CompositeAndLifetimeEndSubscriptions)
{
    Subject<int> subject;
    int calls = 0;
    {
        Lifetime lifetime;
        CompositeDisposable composite;
        subject.Subscribe([&](int) { ++calls; }).AddTo(lifetime);
        subject.Subscribe([&](int) { ++calls; }).AddTo(composite);
        subject.OnNext(0);
        composite.Dispose();
        subject.OnNext(0);
        // Two calls from the first publish, then one from the second, when only the lifetime's
        // subscription is left.
        EXPECT_EQ(calls, 3);
        // Added after disposal: disposed at once.
        subject.Subscribe([&](int) { ++calls; }).AddTo(composite);
        EXPECT_EQ(subject.SubscriberCount(), 1u);
    }
    subject.OnNext(0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(subject.SubscriberCount(), 0u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(StreamTest, AThrowingSubscriberIsLoggedAndTheOthersGoOn)
{
    LogCapture log;
    Subject<int> taps;
    std::vector<int> seen;
    // Subscribed first, so that b receiving 1 proves the loop went on past the exception.
    auto a = taps.Subscribe([](int) { throw std::runtime_error("The menu is not there."); });
    auto b = taps.Subscribe([&](int v) { seen.push_back(v); });
    taps.OnNext(1);
    a.Dispose();
    taps.OnNext(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A stream subscriber: The menu is not there."));
    // The delivery count came back down, so the dead subscription was dropped.
    EXPECT_EQ(taps.SubscriberCount(), 1u);
}

TEST_F(StreamTest, AReentrantSetValueDeliversEveryValueInOrder)
{
    ReactiveProperty<int> count(0);
    std::vector<int> first;
    std::vector<int> later;
    auto a = count.Subscribe([&](int v) {
        first.push_back(v);
        // Value() is already 2 while later is still being given 1; without the queue, later would
        // see 2 before 1.
        if (v == 1) count.SetValue(2);
    });
    auto b = count.Subscribe([&](int v) { later.push_back(v); });
    count.SetValue(1);
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(later, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(count.Value(), 2);
}

TEST_F(StreamTest, ALifetimePrunesSubscriptionsThatEnded)
{
    Lifetime presenter;
    Subject<int> chapter;
    chapter.Subscribe([](int) {}).AddTo(presenter);
    // Adds 20,000 subscriptions that end, two per turn: one dies with perLine and one is disposed
    // before it is added. Only the chapter subscription made above stays live.
    for (int line = 0; line < 10000; ++line) {
        Subject<int> perLine;  // a line's stream, gone when the line is
        perLine.Subscribe([](int) {}).AddTo(presenter);
        auto shown = chapter.Subscribe([](int) {});
        shown.Dispose();
        std::move(shown).AddTo(presenter);
    }
    // Only what still undoes something is kept, give or take one pruning.
    EXPECT_LT(presenter.OwnedCount(), 40u);
    EXPECT_EQ(chapter.SubscriberCount(), 1u);
    presenter.End();
    EXPECT_EQ(chapter.SubscriberCount(), 0u);
}

}  // namespace
}  // namespace engine

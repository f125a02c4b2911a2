#include "engine/core/Task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"

namespace engine {
namespace {

class TaskTest : public ::testing::Test {
protected:
    // Must stay above the driver, which is constructed from it; members are built in this order
    // and destroyed in reverse.
    FrameLoop loop;
    DeterministicDriver driver{loop};
};

// Counts live instances, to prove that frames release what they hold.
struct Counted {
    // Shared by the whole program and compared with absolute numbers, so an instance left over by
    // one test would upset the counts in later ones.
    static inline int Alive = 0;
    Counted() { ++Alive; }
    // Declaring the copy constructor suppresses the implicit move, so moving an instance also goes
    // through here and the count still balances the destructor.
    Counted(const Counted&) { ++Alive; }
    ~Counted() { --Alive; }
};

TEST_F(TaskTest, OneSecondDelayEndsOnTheSixtiethFrameInTheUpdateStage)
{
    std::vector<std::string> events;
    loop.AddStageCallback(FrameStage::EarlyUpdate, [&] { events.push_back("early"); });
    loop.AddStageCallback(FrameStage::Update, [&] { events.push_back("update"); });
    std::uint64_t endedOnFrame = 0;
    auto task = Async([&]() -> Task<> {
        co_await Delay(1.0);
        endedOnFrame = loop.Time().FrameCount;
        events.push_back("resumed");
    });
    // One second takes 60 steps here, so after 59 the task must still be parked.
    driver.Step(59);
    EXPECT_FALSE(task.IsCompleted());
    // Drops the entries of the first 59 frames, so the comparison below sees the sixtieth alone.
    events.clear();
    driver.Step();
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(endedOnFrame, 60u);
    // After the early stage, before component updates.
    EXPECT_EQ(events, (std::vector<std::string>{"early", "resumed", "update"}));
}

TEST_F(TaskTest, FrameWaitsCountFramesAfterTheOneTheyStartIn)
{
    struct Case {
        const char* Name;
        std::function<detail::FrameWait()> Wait;
        // Written as if the wait began on frame 10; the check subtracts that 10. Half a second is
        // 30 frames, hence 40.
        std::uint64_t ExpectedFrame;
    };
    bool flag = false;
    std::vector<Case> cases = {
        {"yield", [] { return Yield(); }, 11},
        {"two frames", [] { return DelayFrames(2); }, 12},
        {"0.5 s", [] { return Delay(0.5); }, 40},
        {"predicate", [&] { return WaitUntil([&] { return flag; }); }, 15},
    };
    for (const Case& c : cases) {
        flag = false;
        // Moves to the next multiple of ten, a full ten steps when already on one. After the yield
        // case ends on frame 11, nine steps lead to frame 20.
        driver.Step(10 - static_cast<int>(loop.Time().FrameCount % 10));
        std::uint64_t start = loop.Time().FrameCount;
        std::uint64_t ended = 0;
        auto task = Async([&]() -> Task<> {
            co_await c.Wait();
            ended = loop.Time().FrameCount;
        });
        while (!task.IsCompleted()) {
            // The flag is set before the step from start + 4 to start + 5, so the predicate is
            // first seen true on the fifth frame: 15 - 10.
            if (loop.Time().FrameCount - start == 4) flag = true;
            driver.Step();
        }
        EXPECT_EQ(ended - start, c.ExpectedFrame - 10) << c.Name;
    }
}

TEST_F(TaskTest, StartsEagerlyAndCarriesValuesAndErrorsToTheAwaiter)
{
    std::vector<std::string> order;
    // A capturing lambda kept in a named local: its coroutines read `order` through the closure,
    // which must live until they end. The parameter is copied into the frame.
    auto child = [&](int value) -> Task<int> {
        order.push_back("child runs");
        co_await Yield();
        if (value < 0) throw std::runtime_error("negative");
        co_return value * 2;
    };
    auto parent = Async([&]() -> Task<std::string> {
        int doubled = co_await child(21);
        try {
            co_await child(-1);
        } catch (const std::runtime_error& error) {
            co_return std::to_string(doubled) + " " + error.what();
        }
        co_return "no error";
    });
    // There is one entry, since the parent is parked on the first child and calls the second only
    // once that value has arrived.
    EXPECT_EQ(order, std::vector<std::string>{"child runs"});
    driver.RunUntilDone(parent);
    EXPECT_EQ(parent.Result(), "42 negative");
}

TEST_F(TaskTest, CancellingATokenResumesTheWaitInsideTheCancelCall)
{
    CancellationSource source;
    std::vector<std::string> order;
    auto task = Async([&]() -> Task<> {
        try {
            co_await Delay(10, source.Token());
        } catch (const OperationCanceled&) {
            order.push_back("unwound");
            // Without the rethrow the task would end normally and IsCanceled() would be false.
            throw;
        }
    });
    driver.Step(3);
    order.push_back("before cancel");
    source.Cancel();
    order.push_back("after cancel");
    EXPECT_EQ(order, (std::vector<std::string>{"before cancel", "unwound", "after cancel"}));
    EXPECT_TRUE(task.IsCanceled());
    // ResumeCanceled unparks the wait before resuming the coroutine, so the scheduler holds
    // nothing by now.
    EXPECT_EQ(loop.Waits().Count(), 0u);

    // A wait on an already-cancelled token does not park at all.
    auto late = Async([&]() -> Task<> { co_await Delay(1, source.Token()); });
    EXPECT_TRUE(late.IsCanceled());
}

TEST(Cancellation, LinkedSourcesRegistrationsAndRelease)
{
    CancellationSource parent;
    CancellationSource child = CancellationSource::CreateLinked(parent.Token());
    CancellationSource grandchild = CancellationSource::CreateLinked(child.Token());
    std::vector<std::string> calls;
    // Stays registered to the end, unlike `second`, so it shows that callbacks run in registration
    // order around the removed one.
    CancellationRegistration first(child.Token(), [&] { calls.push_back("first"); });
    auto second = std::make_unique<CancellationRegistration>(child.Token(), [&] { calls.push_back("second"); });
    CancellationRegistration third(child.Token(), [&] {
        // Recorded before the nested registration, whose callback runs inside its constructor;
        // that gives "third" and then "late".
        calls.push_back("third");
        // Registering on a cancelled token runs at once.
        CancellationRegistration late(child.Token(), [&] { calls.push_back("late"); });
    });
    second.reset();  // a destroyed registration never runs

    // Cancelling a child alone leaves the parent alone.
    CancellationSource sibling = CancellationSource::CreateLinked(parent.Token());
    sibling.Cancel();
    EXPECT_FALSE(parent.IsCancellationRequested());

    parent.Cancel();
    EXPECT_TRUE(child.IsCancellationRequested());
    EXPECT_TRUE(grandchild.IsCancellationRequested());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "late"}));

    // A released source: its token stays valid and is never cancelled.
    CancellationToken orphan;
    {
        CancellationSource released;
        orphan = released.Token();
    }
    EXPECT_TRUE(orphan.CanBeCanceled());
    EXPECT_FALSE(orphan.IsCancellationRequested());
    // A source linked to a cancelled parent starts cancelled.
    EXPECT_TRUE(CancellationSource::CreateLinked(parent.Token()).IsCancellationRequested());
}

TEST_F(TaskTest, WhenAnyCancelsTheLosersAndReturnsAfterTheyUnwound)
{
    std::vector<std::string> order;
    Subject<int> clicks;
    auto slow = [&]() -> Task<> {
        Counted held;
        try {
            co_await Delay(5);
        } catch (const OperationCanceled&) {
            order.push_back("loser unwound");
            // Rethrown so that the loser ends with OperationCanceled, which the waiter checks
            // through IsCanceled().
            throw;
        }
    };
    auto waiter = Async([&]() -> Task<int> {
        Task<> loser = slow();
        Task<int> click = FirstAsync(clicks.AsObservable());
        int winner = co_await WhenAny(loser, click);
        order.push_back("when-any returned");
        EXPECT_TRUE(loser.IsCanceled());
        // Packs index and value into one number: the click is argument 1 and publishes 7, so 1 *
        // 100 + 7 = 107. WhenAny leaves the value in the task, so Result() can still take it.
        co_return winner * 100 + click.Result();
    });
    driver.Step(10);
    // The one live instance is the local of `slow`, held in its parked frame.
    EXPECT_EQ(Counted::Alive, 1);
    clicks.OnNext(7);
    // The click resumed everything synchronously, inside the publish.
    ASSERT_TRUE(waiter.IsCompleted());
    EXPECT_EQ(waiter.Result(), 107);
    EXPECT_EQ(order, (std::vector<std::string>{"loser unwound", "when-any returned"}));
    EXPECT_EQ(Counted::Alive, 0);
    EXPECT_EQ(loop.Waits().Count(), 0u);
}

TEST_F(TaskTest, WhenAnyOfImageClicksAndCancellationOfTheWholeWait)
{
    Subject<> images[3];
    CancellationSource source;
    auto dialog = [&]() -> Task<int> {
        std::vector<Task<Unit>> waits;
        for (auto& image : images) waits.push_back(FirstAsync(image.AsObservable(), source.Token()));
        co_return co_await WhenAny(waits);
    };
    auto clicked = dialog();
    images[2].OnNext();
    ASSERT_TRUE(clicked.IsCompleted());
    EXPECT_EQ(clicked.Result(), 2);
    // The two losing waits were cancelled and have left their subjects too, so a later click
    // reaches nobody.
    for (auto& image : images) EXPECT_EQ(image.SubscriberCount(), 0u);

    auto cancelled = dialog();
    // The token was given to the click waits and not to WhenAny, so the cancellation reaches the
    // dialog as the error of the winning child.
    source.Cancel();
    EXPECT_TRUE(cancelled.IsCanceled());
}

TEST_F(TaskTest, WhenAllWaitsForEveryTaskAndAFailureCancelsTheRest)
{
    auto after = [&](double seconds, bool fail) -> Task<> {
        co_await Delay(seconds);
        if (fail) throw std::runtime_error("failed");
    };
    auto all = Async([&]() -> Task<> {
        Task<> a = after(0.5, false);
        Task<> b = after(1.0, false);
        co_await WhenAll(a, b);
    });
    // Both delays start before WhenAll is awaited and run side by side, so the total is the longer
    // one, 60 frames, and not 30 + 60.
    EXPECT_EQ(driver.RunUntilDone(all), 60);

    // Declared outside the coroutine so that its state can be read after `failing` has ended and
    // its frame's locals are gone.
    Task<> survivor;
    auto failing = Async([&]() -> Task<> {
        Task<> a = after(0.5, true);
        survivor = after(10, false);
        co_await WhenAll(a, survivor);
    });
    // The failure at 0.5 seconds ends the whole wait on frame 30; waiting out the ten-second task
    // would take 600.
    EXPECT_EQ(driver.RunUntilDone(failing), 30);
    EXPECT_THROW(failing.Result(), std::runtime_error);
    EXPECT_TRUE(survivor.IsCanceled());
}

TEST_F(TaskTest, WhenAllUntilFailureFailsAtTheFirstFailureAndCancelsNothing)
{
    auto after = [&](double seconds, bool fail) -> Task<> {
        co_await Delay(seconds);
        if (fail) throw std::runtime_error("failed");
    };
    std::vector<Task<>> tasks;
    auto all = Async([&]() -> Task<> {
        tasks.push_back(after(0.5, false));
        tasks.push_back(after(1.0, false));
        co_await WhenAllUntilFailure(tasks);
    });
    EXPECT_EQ(driver.RunUntilDone(all), 60) << "without a failure it waits for the longest";
    all.Result();

    tasks.clear();
    auto failing = Async([&]() -> Task<> {
        tasks.push_back(after(2, false));
        tasks.push_back(after(0.5, true));
        tasks.push_back(after(1, true));
        co_await WhenAllUntilFailure(tasks);
    });
    EXPECT_EQ(driver.RunUntilDone(failing), 30) << "the first failure ends the wait at once";
    EXPECT_THROW(failing.Result(), std::runtime_error);
    EXPECT_FALSE(tasks[0].IsCompleted()) << "the others run on";
    EXPECT_FALSE(tasks[2].IsCompleted());
    driver.RunUntilDone(tasks[0]);
    EXPECT_FALSE(tasks[0].IsCanceled());
    tasks[0].Result();
    EXPECT_TRUE(tasks[2].IsFaulted()) << "a later failure is its own";
    EXPECT_THROW(tasks[2].Result(), std::runtime_error);

    // Already failed before the wait: no wait at all.
    tasks.clear();
    auto failed = Async([&]() -> Task<> {
        tasks.push_back(after(1, false));
        tasks.push_back(Async([]() -> Task<> { throw std::runtime_error("at once"); }));
        co_await WhenAllUntilFailure(tasks);
    });
    ASSERT_TRUE(failed.IsCompleted());
    EXPECT_THROW(failed.Result(), std::runtime_error);
    EXPECT_FALSE(tasks[0].IsCompleted());
}

TEST_F(TaskTest, ForgottenTasksReportErrorsExceptCancellations)
{
    std::vector<std::string> reported;
    // An installed handler receives cancellations as well; dropping them is the default handler's
    // doing. It captures a local by reference, so the previous handler must be put back before
    // this test returns.
    auto previous = SetUnobservedErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const OperationCanceled&) {
            reported.push_back("cancel");
        } catch (const std::exception& exception) {
            reported.push_back(exception.what());
        }
    });
    CancellationSource source;
    Async([&]() -> Task<> {
        co_await Yield();
        throw std::runtime_error("boom");
    }).Forget();
    Async([&]() -> Task<> { co_await Delay(5, source.Token()); }).Forget();
    driver.Step();
    source.Cancel();
    EXPECT_EQ(reported, (std::vector<std::string>{"boom", "cancel"}));
    SetUnobservedErrorHandler(previous);

    // The default handler drops the cancellation and logs the rest.
    LogCapture log;
    // The co_return after the throw is what makes the lambda a coroutine; without it this would be
    // a plain function that throws. The task has ended before Forget() is called, so no step is
    // needed for the report.
    Async([&]() -> Task<> { throw std::runtime_error("logged"); co_return; }).Forget();
    Async([&]() -> Task<> { throw OperationCanceled(); co_return; }).Forget();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].Level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].Text.find("logged"), std::string::npos);
}

TEST_F(TaskTest, DestroyingAHandleCancelsTheTaskAndFreesItsFrame)
{
    bool unwound = false;
    {
        auto task = Async([&]() -> Task<> {
            Counted held;
            try {
                co_await Delay(100);
            } catch (const OperationCanceled&) {
                // Swallowing the exception lets the body go on, but the cancel request stays set
                // in the promise, so BeginPark refuses the next wait.
                unwound = true;
            }
            // A cancelled task cannot park again: this wait fails at once.
            co_await Delay(1);
        });
        // One step leaves the delay pending, so the local in the frame is still alive when the
        // handle goes out of scope.
        driver.Step();
        EXPECT_EQ(Counted::Alive, 1);
    }
    EXPECT_TRUE(unwound);
    EXPECT_EQ(Counted::Alive, 0);
    EXPECT_EQ(loop.Waits().Count(), 0u);
}

struct Owner : LifetimeOwner {
    Lifetime life;
    int Ticks = 0;
    Lifetime& GetLifetime() override { return life; }
    // `this` counts as a coroutine parameter, so the promise constructor finds GetLifetime() and
    // binds the task to `life`. The loop has no exit of its own; it ends by the OperationCanceled
    // that Yield throws.
    Task<> Run()
    {
        Counted held;
        for (;;) {
            co_await Yield();
            ++Ticks;
        }
    }
};

TEST_F(TaskTest, MemberCoroutinesEndWithTheirOwner)
{
    auto owner = std::make_unique<Owner>();
    Task<> task = owner->Run();
    Task<> parent = Async([&]() -> Task<> { co_await task; });
    driver.Step(3);
    EXPECT_EQ(owner->Ticks, 3);
    // Ends the lifetime while the object still exists, so the coroutine unwinds in valid memory.
    // Yield throws before the increment, so Ticks stays at 3.
    owner->life.End();
    EXPECT_TRUE(task.IsCanceled());
    // The cancellation travelled up to the awaiter.
    EXPECT_TRUE(parent.IsCanceled());
    owner.reset();
    driver.Step(3);
    EXPECT_EQ(Counted::Alive, 0);

    // Started on an owner that is already gone: never parks.
    Owner dead;
    dead.life.End();
    // The body still runs eagerly up to the first Yield, which throws because the task was
    // cancelled when it was bound.
    Task<> late = dead.Run();
    EXPECT_TRUE(late.IsCanceled());
}

TEST_F(TaskTest, ManyWaitsAndLongChainsStayFlat)
{
    // Ten thousand tasks parked on the same frame resume in one pass.
    int resumed = 0;
    std::vector<Task<>> tasks;
    for (int i = 0; i < 10000; ++i) {
        // The vector may reallocate as it grows; that moves only the handles, while the coroutine
        // frames stay in place.
        tasks.push_back(Async([&]() -> Task<> {
            co_await Yield();
            ++resumed;
        }));
    }
    driver.Step();
    EXPECT_EQ(resumed, 10000);

    // A hundred thousand awaits of tasks that finish at once do not grow the stack.
    auto immediate = [](int i) -> Task<int> { co_return i; };
    auto loopTask = Async([&]() -> Task<long long> {
        long long sum = 0;
        // The child is done when awaited, so await_ready() returns true and the parent never
        // suspends. The sum is 100000 * 99999 / 2 = 4999950000, too large for 32 bits.
        for (int i = 0; i < 100000; ++i) sum += co_await immediate(i);
        co_return sum;
    });
    EXPECT_EQ(loopTask.Result(), 4999950000LL);

    // A chain of nested awaits that completes all at once.
    std::function<Task<int>(int)> nested = [&](int depth) -> Task<int> {
        if (depth == 0) {
            co_await Yield();
            co_return 0;
        }
        co_return 1 + co_await nested(depth - 1);
    };
    // Starts 2001 coroutines, depths 2000 to 0, each called from inside its parent. On the way
    // back a finished child returns its parent's handle from the final suspend instead of calling
    // resume, and 2000 parents add one each.
    auto deep = nested(2000);
    driver.Step();
    EXPECT_EQ(deep.Result(), 2000);
}

TEST_F(TaskTest, DriverReportsAWaitThatNothingCanEnd)
{
    Subject<> never;
    auto task = Async([&]() -> Task<> { co_await NextValue(never); });
    // Nobody publishes on the subject and no timed wait is pending, so stepping further could not
    // finish the task; the driver throws instead of looping on.
    EXPECT_THROW(driver.RunUntilDone(task), DeadlockError);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(TaskTest, ASecondAwaiterFailsAtOnceAndTheFirstStillResumes)
{
    Subject<int> line;
    auto shared = FirstAsync(line.AsObservable());
    auto first = Async([&]() -> Task<int> { co_return co_await shared; });
    // ClaimListener finds the first awaiter registered and throws from await_suspend; the
    // exception surfaces in this coroutine, which ends before Async returns.
    auto second = Async([&]() -> Task<int> { co_return co_await shared; });
    ASSERT_TRUE(second.IsCompleted());
    EXPECT_THROW(second.Result(), TaskAlreadyAwaited);
    auto any = Async([&]() -> Task<> {
        std::vector<Task<int>> tasks;
        // Only the handle moves. The first awaiter refers to the coroutine frame, not to the Task
        // object, so it stays parked correctly.
        tasks.push_back(std::move(shared));
        co_await WhenAny(tasks);
    });
    ASSERT_TRUE(any.IsCompleted());
    EXPECT_THROW(any.Result(), TaskAlreadyAwaited);
    // `shared` moved into the vector above was dropped with it: cancelled,
    // and the first awaiter learns of it instead of hanging.
    ASSERT_TRUE(first.IsCompleted());
    EXPECT_TRUE(first.IsCanceled());

    auto done = Async([]() -> Task<int> { co_return 7; });
    auto again = Async([&]() -> Task<int> {
        int a = co_await done;
        // This fails by another route than above: the task is done, so no listener is claimed, but
        // the first await took the value and TakeResult finds none left.
        int b = co_await done;
        co_return a + b;
    });
    EXPECT_THROW(again.Result(), TaskAlreadyAwaited);
}

TEST_F(TaskTest, AFaultedTaskDroppedUnobservedReportsItsError)
{
    LogCapture log;
    {
        auto failing = Async([]() -> Task<> {
            co_await Yield();
            throw std::runtime_error("Chapter file is missing.");
        });
        // The task faults here but is still owned; the report comes when the block ends and the
        // handle is destroyed. The inner coroutine's error counts as observed by the Async
        // wrapper, so it is reported once.
        driver.Step();
    }
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unobserved task error: Chapter file is missing."));
    log.Clear();
    {
        // Looked at, cancelled, or ended well: nothing to say.
        auto looked = Async([]() -> Task<> { throw std::runtime_error("seen"); co_return; });
        // Asking IsFaulted() marks the outcome as observed, which is what silences the report on
        // destruction.
        EXPECT_TRUE(looked.IsFaulted());
        auto cancelled = Async([]() -> Task<> { co_await Delay(5); });
        cancelled.Cancel();
        auto fine = Async([]() -> Task<> { co_return; });
    }
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace engine

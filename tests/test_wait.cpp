#include "platform/forms.h"
#include "platform/poll.h"
#include "textutil/toolstd.h"

#include <QDialog>
#include <QMessageBox>
#include <stdexcept>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
// A tick counter that advances by Step on every reading.
struct FakeTicks {
    std::uint32_t Now;
    std::uint32_t Step;
    int Reads = 0;
    std::uint32_t operator()()
    {
        ++Reads;
        const std::uint32_t R = Now;
        Now += Step;
        return R;
    }
};

// Passes made by Wait(Ms), or by the same wait as a task, with the counter
// starting at Start.
int Passes(std::uint32_t Start, std::uint32_t Step, std::uint32_t Ms, bool AsTask = false)
{
    FakeTicks T { Start, Step };
    SetWaitTickSource([&T] { return T(); });
    if (AsTask)
        RunToEnd(WaitTask(Ms), 10000);
    else
        Wait(Ms);
    SetWaitTickSource(nullptr);
    return T.Reads - 1; // one reading before the loop, one after each pass
}
} // namespace

TEST(Wait, EndsAfterMoreThanItsDurationAlsoAcrossTheCounterWrap)
{
    struct Case {
        const char* Name;
        std::uint32_t Start, Step, Ms;
        int Passes;
    } Cases[] = {
        { "ordinary", 1000, 10, 100, 11 }, // ends once 110 > 100 have passed
        { "exactly the duration is not enough", 0, 50, 100, 3 },
        { "wrap during the wait", 0xFFFFFF00u, 10, 1000, 101 },
        { "starts at the last tick", 0xFFFFFFFFu, 10, 1000, 101 },
        { "zero still makes one pass", 5, 1, 0, 1 },
        { "longer than 2^31 ms", 0x80000000u, 0x20000000u, 0x90000000u, 5 },
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Passes(C.Start, C.Step, C.Ms), C.Passes) << C.Name;
        EXPECT_EQ(Passes(C.Start, C.Step, C.Ms, true), C.Passes) << C.Name << ", as a task";
    }
}

TEST(Wait, ProcessesEventsWhileItWaits)
{
    bool Fired = false;
    QTimer::singleShot(0, [&Fired] { Fired = true; });
    Wait(0);
    EXPECT_TRUE(Fired);

    // A timer that comes due in the middle of a real wait runs inside it.
    bool Middle = false;
    QTimer::singleShot(20, [&Middle] { Middle = true; });
    QElapsedTimer T;
    T.start();
    Wait(60);
    EXPECT_TRUE(Middle);
    EXPECT_GE(T.elapsed(), 60);
}

// A wait may count from a moment before it began (the speed delay counts
// from the navigate-complete event, not from the poll step that saw it), on
// the steady clock and on the tick source of the test seam alike.
TEST(Wait, CountsFromTheMomentGiven)
{
    // 400 ms from a moment about 300 ms back: over no sooner than 400 ms
    // after the moment, and sooner than 400 ms after the wait's own start,
    // however long the sleep and the wait's steps take on a loaded machine.
    QElapsedTimer SinceMoment;
    SinceMoment.start();
    const TWaitMoment Moment;
    QThread::msleep(300);
    QElapsedTimer SinceStart;
    SinceStart.start();
    RunToEnd(WaitTask(400, {}, Moment), 10000);
    EXPECT_GT(SinceMoment.nsecsElapsed(), 400'000'000);
    EXPECT_LT(SinceStart.nsecsElapsed(), 400'000'000);

    // On fake ticks, across the counter's wrap: the moment reads -50, 80 ms
    // pass before the wait, whose passes end at 90, 100 and 110 ms from it.
    FakeTicks T { static_cast<std::uint32_t>(-50), 10 };
    SetWaitTickSource([&T] { return T(); });
    const TWaitMoment Earlier;
    T.Now += 80;
    T.Reads = 0;
    RunToEnd(WaitTask(100, {}, Earlier), 10000);
    SetWaitTickSource(nullptr);
    EXPECT_EQ(T.Reads, 3);
}

TEST(Wait, EachPassSeesTheTimePassedAndLeavesTheLengthAsItIs)
{
    FakeTicks T { 0xFFFFFFF0u, 30 }; // across the counter's wrap too
    SetWaitTickSource([&T] { return T(); });
    std::vector<std::uint32_t> Seen;
    Wait(100, [&Seen](std::uint32_t Passed) { Seen.push_back(Passed); });
    SetWaitTickSource(nullptr);
    // Passes end at 30, 60, 90 and 120 ms; the last ends the wait unreported.
    EXPECT_EQ(Seen, (std::vector<std::uint32_t> { 30, 60, 90 }));
    EXPECT_EQ(T.Reads - 1, Passes(0xFFFFFFF0u, 30, 100));
}

namespace {
// A task that makes poll steps until Stop is set, noting the longest time
// between two of its steps once Measure is set.
TTask<> Stepper(const bool& Stop, const bool& Measure, int& Steps, qint64& LongestGap)
{
    QElapsedTimer Gap;
    Gap.start();
    while (!Stop) {
        co_await PollStep();
        if (Measure) {
            ++Steps;
            LongestGap = std::max(LongestGap, Gap.elapsed());
        }
        Gap.restart();
    }
}
} // namespace

// The poll steps of a task go on in whichever loop runs: a modal dialog's
// and a message box's hold nothing back.
TEST(PollStep, GoesOnInsideModalLoops)
{
    const struct {
        const char* Name;
        std::function<void()> Open; // returns when the loop has been closed
    } Loops[] = {
        { "a dialog",
            [] {
                QDialog D;
                QTimer::singleShot(2000, &D, &QDialog::reject);
                D.exec();
            } },
        { "a message box",
            [] {
                QMessageBox B(QMessageBox::NoIcon, "t", "m");
                QTimer::singleShot(2000, &B, [&B] { B.done(0); });
                B.exec();
            } },
    };
    for (const auto& L : Loops) {
        SCOPED_TRACE(L.Name);
        bool Stop = false;
        bool Measure = false;
        int Steps = 0;
        qint64 LongestGap = 0;
        TJob Job;
        bool Ended = false;
        Job.Start(Stepper(Stop, Measure, Steps, LongestGap), [&Ended](std::exception_ptr) { Ended = true; });
        Measure = true;
        L.Open();
        Measure = false;
        // About 2000 steps in the 2 s the loop is open, and no gap between
        // two of them near half of that. A loaded machine makes fewer steps
        // and gaps of hundreds of milliseconds; a loop that holds the task
        // back makes none, and one gap as long as the loop.
        EXPECT_GE(Steps, 100);
        EXPECT_LT(LongestGap, 1000);
        Stop = true;
        RunToEnd(
            [](bool& E) -> TTask<> {
                while (!E)
                    co_await PollStep();
            }(Ended),
            5000);
        EXPECT_TRUE(Ended);
        EXPECT_FALSE(Job.Running());
    }
}

// How a task ends: its error reaches the job's Done and RunToEnd's caller;
// a job destroyed while its task is suspended ends the task there (its
// locals go); a task that outlasts RunToEnd's limit is ended and raises.
TEST(PollStep, TasksEndWithTheirErrorOrWithTheirJob)
{
    const auto Failing = []() -> TTask<int> {
        co_await PollStep();
        throw std::runtime_error("no page");
    };
    EXPECT_THROW(RunToEnd(Failing(), 5000), std::runtime_error);

    std::string Seen;
    {
        TJob Job;
        bool Ended = false;
        Job.Start([](TTask<int> T) -> TTask<> { co_await std::move(T); }(Failing()),
            [&](std::exception_ptr E) {
                Ended = true;
                try {
                    std::rethrow_exception(E);
                } catch (const std::exception& X) {
                    Seen = X.what();
                }
            });
        EXPECT_TRUE(RunToEnd(
            [](bool& E) -> TTask<bool> {
                while (!E)
                    co_await PollStep();
                co_return true;
            }(Ended),
            5000));
    }
    EXPECT_EQ(Seen, "no page");

    auto Alive = std::make_shared<int>(0);
    bool EndedByItself = false;
    {
        TJob Job;
        Job.Start(
            [](std::shared_ptr<int> /*Held: kept by the frame*/) -> TTask<> {
                for (;;)
                    co_await PollStep();
            }(Alive),
            [&](std::exception_ptr) { EndedByItself = true; });
        EXPECT_EQ(Alive.use_count(), 2);
        EXPECT_TRUE(Job.Running());
    }
    EXPECT_EQ(Alive.use_count(), 1);
    EXPECT_FALSE(EndedByItself);
    // Nothing of it is resumed later.
    Wait(20);

    EXPECT_THROW(RunToEnd(
                     []() -> TTask<> {
                         for (;;)
                             co_await PollStep();
                     }(),
                     100),
        std::exception);
}

namespace {
// Runs poll steps until Flag is set, for 5 s at most.
void StepUntil(const bool& Flag)
{
    RunToEnd(
        [](const bool& F) -> TTask<> {
            while (!F)
                co_await PollStep();
        }(Flag),
        5000);
}
} // namespace

// A job destroyed by another job's poll step, both waiting for the same
// tick: its task ends there, its locals going with it, and is not resumed
// later in that tick (its frame is gone: resuming it would run freed memory).
TEST(PollStep, JobDestroyedByAnotherInTheSameTickIsNotResumed)
{
    struct TGone {
        bool& Flag;
        ~TGone() { Flag = true; }
    };
    int BSteps = 0;
    bool BGone = false;
    auto B = std::make_unique<TJob>();
    TJob A;
    bool AEnded = false;
    // A is started first, so its step comes first in the tick they share.
    A.Start(
        [](std::unique_ptr<TJob>& Other) -> TTask<> {
            co_await PollStep();
            Other.reset();
            co_await PollStep();
            co_await PollStep();
        }(B),
        [&](std::exception_ptr) { AEnded = true; });
    B->Start(
        [](int& Steps, bool& Gone) -> TTask<> {
            const TGone Guard { Gone };
            for (;;) {
                co_await PollStep();
                ++Steps;
            }
        }(BSteps, BGone),
        {});
    StepUntil(AEnded);
    EXPECT_TRUE(AEnded);
    EXPECT_EQ(B, nullptr);
    EXPECT_TRUE(BGone);
    EXPECT_EQ(BSteps, 0);
}

// A job runs one task at a time: it is not started again while its task
// runs, nor from inside its Done (the frame that calls Done is still on the
// stack there, and the task is not run again); once Done has returned it
// starts anew.
TEST(PollStep, JobIsNotStartedAgainWhileRunningOrInsideItsDone)
{
    const auto Counted = [](int& Runs) -> TTask<> {
        ++Runs;
        co_await PollStep();
    };
    int Runs = 0;
    int Dones = 0;
    bool Ended = false;
    TJob Job;
    // Checked inside Done, where a second start would pull the frame from
    // under the caller.
    ASSERT_TRUE(Job.Start(Counted(Runs), [&](std::exception_ptr) {
        ++Dones;
        EXPECT_TRUE(Job.Running());
        EXPECT_FALSE(Job.Start(Counted(Runs), [&](std::exception_ptr) { ++Dones; })) << "inside its Done";
        EXPECT_EQ(Runs, 1) << "the task started again inside its Done";
        Ended = true;
    }));
    EXPECT_EQ(Runs, 1);
    EXPECT_FALSE(Job.Start(Counted(Runs), {})) << "while its task runs";
    StepUntil(Ended);
    // Nothing of a second start runs later either.
    Wait(20);
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(Dones, 1);
    EXPECT_FALSE(Job.Running());

    Ended = false;
    EXPECT_TRUE(Job.Start(Counted(Runs), [&](std::exception_ptr) { Ended = true; }));
    StepUntil(Ended);
    EXPECT_EQ(Runs, 2);
}

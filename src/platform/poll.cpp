#include "platform/poll.h"

#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// The job whose task is running now (nullptr between resumptions).
TJob* CurrentJob = nullptr;

struct TSuspended {
    TJob* Job;
    std::coroutine_handle<> Handle;
};

} // namespace

// The 1 ms timer and the tasks waiting for its next tick. A precise timer:
// a coarse one may come up to 5 % of its interval late, and the poll steps
// are what the bid's moments are measured in.
class TPoller : public QObject {
public:
    static TPoller& Instance()
    {
        static TPoller* P = new TPoller(); // lives as long as the application
        return *P;
    }

    void Add(TJob* Job, std::coroutine_handle<> Handle)
    {
        FWaiting.push_back({ Job, Handle });
        if (!FTimer.isActive())
            FTimer.start();
    }

    // Forgets every step of Job, waiting or about to be resumed.
    void Forget(TJob* Job)
    {
        const auto Of = [Job](const TSuspended& S) { return S.Job == Job; };
        FWaiting.erase(std::remove_if(FWaiting.begin(), FWaiting.end(), Of), FWaiting.end());
        for (TSuspended& S : FResuming)
            if (S.Job == Job)
                S.Job = nullptr;
    }

private:
    TPoller()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        // The timer belongs to the GUI thread's application object's life.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [this] { FTimer.stop(); });
    }

    // Resumes every task that waited for this tick. Qt does not deliver a
    // timer's tick again while its handler runs, so a task that opens a
    // modal loop (a message box at the monitor's end) is never re-entered;
    // other tasks wait for that loop to close.
    void Tick()
    {
        FResuming.swap(FWaiting);
        FWaiting.clear();
        for (std::size_t I = 0; I < FResuming.size(); ++I) {
            const TSuspended S = FResuming[I];
            if (S.Job)
                S.Job->Resume(S.Handle);
        }
        FResuming.clear();
        if (FWaiting.empty())
            FTimer.stop();
    }

    QTimer FTimer;
    std::vector<TSuspended> FWaiting;
    std::vector<TSuspended> FResuming;
};

void TPollStep::await_suspend(std::coroutine_handle<> Handle)
{
    if (!CurrentJob)
        throw Exception("A poll step outside a job");
    TPoller::Instance().Add(CurrentJob, Handle);
}

TJob::~TJob()
{
    TPoller::Instance().Forget(this);
    FRoot = TTask<>();
}

TTask<> TJob::Drive(TJob* Job, TTask<> Task, TDone Done)
{
    std::exception_ptr Error;
    try {
        co_await std::move(Task);
    } catch (...) {
        Error = std::current_exception();
    }
    Job->FRunning = false;
    // Done runs inside this frame: the job is not started again meanwhile,
    // which would destroy the frame under it.
    Job->FEnding = true;
    struct TEnded {
        TJob* Job;
        ~TEnded() { Job->FEnding = false; }
    } Ended { Job };
    if (Done)
        Done(Error);
}

bool TJob::Start(TTask<> Task, TDone Done)
{
    if (Running())
        return false;
    TPoller::Instance().Forget(this);
    FRoot = Drive(this, std::move(Task), std::move(Done));
    FRunning = true;
    // The root task is awaited by nobody: resuming it runs it (and the task
    // it awaits) up to the first poll step.
    Resume(FRoot.FHandle);
    return true;
}

void TJob::Resume(std::coroutine_handle<> Handle)
{
    TJob* const Outer = std::exchange(CurrentJob, this);
    struct TRestore {
        TJob* Outer;
        ~TRestore() { CurrentJob = Outer; }
    } Restore { Outer };
    Handle.resume();
}

void RunToEndImpl(TTask<> Task, std::uint32_t TimeoutMs)
{
    TJob Job;
    QEventLoop Loop;
    bool Ended = false;
    std::exception_ptr Error;
    Job.Start(std::move(Task), [&](std::exception_ptr E) {
        Error = E;
        Ended = true;
        Loop.quit();
    });
    if (!Ended) {
        bool TimedOut = false;
        QTimer Limit;
        Limit.setSingleShot(true);
        QObject::connect(&Limit, &QTimer::timeout, [&] {
            TimedOut = true;
            Loop.quit();
        });
        Limit.start(static_cast<int>(TimeoutMs));
        Loop.exec();
        if (!Ended)
            // Timed out, or the application is ending its loops: the task is
            // ended at its poll step when the job goes.
            throw Exception(TimedOut ? "The task did not end in time" : "The task's loop was ended");
    }
    if (Error)
        std::rethrow_exception(Error);
}

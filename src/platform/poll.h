// Coroutines of the GUI thread, for the waits that poll.
//
// A loop that polls (the monitor, the bid sequence and the waits they call)
// is a coroutine returning TTask. Its poll step suspends it (co_await
// PollStep()), and a precise 1 ms timer resumes it from whichever event loop
// the thread runs at that moment: the main loop, a dialog's or a message
// box's. So no modal loop and no handler that runs one holds a poll back;
// the pending messages are processed by that loop, as a poll step would.
//
// A TTask runs when it is awaited (or started by a TJob) and gives its
// result, or raises its error, at the co_await.
//
// Await a task as a statement of its own (`const bool Ok = co_await F();`),
// never inside an if's condition: GCC 12 miscompiles `if (!co_await F())`
// into a coroutine whose body never runs.
#pragma once

#include "textutil/toolstd.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class TJob;

namespace poll_detail {

struct TPromiseBase {
    std::coroutine_handle<> Continuation; // who awaits the task
    std::exception_ptr Error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    // At its end a task hands the thread straight to the coroutine that
    // awaited it (nothing else runs in between).
    struct TFinal {
        bool await_ready() noexcept { return false; }
        template <typename P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> H) noexcept
        {
            const std::coroutine_handle<> C = H.promise().Continuation;
            return C ? C : std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };
    TFinal final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { Error = std::current_exception(); }
};

template <typename T> struct TPromise : TPromiseBase {
    std::optional<T> Value;
    template <typename U> void return_value(U&& V) { Value.emplace(std::forward<U>(V)); }
    T Take()
    {
        if (Error)
            std::rethrow_exception(Error);
        return std::move(*Value);
    }
};

template <> struct TPromise<void> : TPromiseBase {
    void return_void() noexcept { }
    void Take()
    {
        if (Error)
            std::rethrow_exception(Error);
    }
};

} // namespace poll_detail

template <typename T = void> class [[nodiscard]] TTask {
public:
    struct promise_type : poll_detail::TPromise<T> {
        TTask get_return_object() { return TTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    TTask() = default;
    TTask(TTask&& Other) noexcept
        : FHandle(std::exchange(Other.FHandle, {}))
    {
    }
    TTask& operator=(TTask&& Other) noexcept
    {
        if (this != &Other) {
            Destroy();
            FHandle = std::exchange(Other.FHandle, {});
        }
        return *this;
    }
    TTask(const TTask&) = delete;
    TTask& operator=(const TTask&) = delete;
    // A task destroyed while suspended ends there: its locals, and the tasks
    // it awaits, are destroyed with it.
    ~TTask() { Destroy(); }

    bool await_ready() const noexcept { return !FHandle || FHandle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> Caller) noexcept
    {
        FHandle.promise().Continuation = Caller;
        return FHandle;
    }
    T await_resume() { return FHandle.promise().Take(); }

private:
    friend class TJob; // resumes its root task the first time
    explicit TTask(Handle H)
        : FHandle(H)
    {
    }
    void Destroy()
    {
        if (FHandle)
            FHandle.destroy();
        FHandle = {};
    }
    Handle FHandle;
};

// The poll step: suspends the running task until the next tick of the 1 ms
// timer. Only a task that a TJob runs may await it.
struct TPollStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> Handle);
    void await_resume() const noexcept { }
};
inline TPollStep PollStep()
{
    return {};
}

// Runs one task to its end, resumed at its poll steps by the timer. The
// owner keeps the job; destroying it ends a task still suspended.
class TJob {
public:
    using TDone = std::function<void(std::exception_ptr Error)>;

    TJob() = default;
    ~TJob();
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    // Starts Task: it runs up to its first poll step before Start returns.
    // Done is called once, when the task has ended, with the error that left
    // it (null when none); Done must not destroy the job. A job that is
    // still running, or still in its Done, is not started again (false).
    bool Start(TTask<> Task, TDone Done);
    // From Start until Done has returned.
    bool Running() const { return FRunning || FEnding; }

private:
    static TTask<> Drive(TJob* Job, TTask<> Task, TDone Done);
    void Resume(std::coroutine_handle<> Handle);
    friend struct TPollStep;
    friend class TPoller;

    TTask<> FRoot;
    bool FRunning = false;
    bool FEnding = false;
};

// Runs Task to its end in an event loop of its own, resumed by the timer
// like any other (tests and benchmarks call the waits this way); its result
// or its error comes back as from a function. A task that has not ended
// after TimeoutMs is ended at its poll step, and RunToEnd raises.
template <typename T> T RunToEnd(TTask<T> Task, std::uint32_t TimeoutMs = 600000);
void RunToEndImpl(TTask<> Task, std::uint32_t TimeoutMs);

template <typename T> T RunToEnd(TTask<T> Task, std::uint32_t TimeoutMs)
{
    if constexpr (std::is_void_v<T>) {
        RunToEndImpl(std::move(Task), TimeoutMs);
    } else {
        std::optional<T> Result;
        RunToEndImpl(
            [](TTask<T> Inner, std::optional<T>& Out) -> TTask<> { Out.emplace(co_await std::move(Inner)); }(
                                                          std::move(Task), Result),
            TimeoutMs);
        return std::move(*Result);
    }
}

// The message-pumping wait (Wait) as a task: at least one poll step, and
// then poll steps until more than Ms milliseconds have passed since From
// (by default, the call; see TWaitMoment). EachPass, when given, runs after
// each step that does not end the wait, with the milliseconds passed.
TTask<> WaitTask(std::uint32_t Ms, std::function<void(std::uint32_t Passed)> EachPass = {},
    std::optional<TWaitMoment> From = std::nullopt);

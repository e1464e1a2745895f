// The message-pumping wait of the text routines (declared in toolstd.h),
// compiled here because it runs the application's event loop, and the same
// wait as a task of the monitor (poll.h).
#include "platform/forms.h"
#include "platform/poll.h"
#include "textutil/toolstd.h"

#include <utility>

namespace {
std::function<std::uint32_t()>& TickSource()
{
    static std::function<std::uint32_t()> S;
    return S;
}

std::uint32_t Ticks()
{
    return TickSource() ? TickSource()() : GetTickCount();
}
} // namespace

void SetWaitTickSource(std::function<std::uint32_t()> Source)
{
    TickSource() = std::move(Source);
}

void Wait(std::uint32_t Ms)
{
    Wait(Ms, nullptr);
}

namespace {
// Whether a wait begun at Start is over after Ms; otherwise EachPass runs.
// The unsigned difference is the time passed modulo 2^32, so the counter's
// wrap neither ends the wait early nor prolongs it.
bool WaitOver(
    std::uint32_t Start, std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass)
{
    const std::uint32_t Passed = Ticks() - Start;
    if (Passed > Ms)
        return true;
    if (EachPass)
        EachPass(Passed);
    return false;
}
} // namespace

void Wait(std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass)
{
    const std::uint32_t Start = Ticks();
    // At least one pass.
    do {
        Application().ProcessMessages();
        Sleep(1);
    } while (!WaitOver(Start, Ms, EachPass));
}

TTask<> WaitTask(std::uint32_t Ms, std::function<void(std::uint32_t Passed)> EachPass)
{
    const std::uint32_t Start = Ticks();
    do
        co_await PollStep();
    while (!WaitOver(Start, Ms, EachPass));
}

// The message-pumping wait of the text routines (declared in toolstd.h),
// compiled here because it runs the application's event loop, and the same
// wait as a task of the monitor (poll.h).
#include "platform/forms.h"
#include "platform/poll.h"
#include "textutil/toolstd.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace {
std::function<std::uint32_t()>& TickSource()
{
    static std::function<std::uint32_t()> S;
    return S;
}

std::int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A wait's clock: the tick source of the test seam when one is set (read at
// the start, or taken from the moment counted from, and at each test; its
// difference modulo 2^32, so the counter's wrap neither ends a wait early
// nor prolongs it), else the steady clock, read to the microsecond, so that
// a wait ends within a pass of its time and not up to a millisecond later
// as a millisecond counter would have it.
class TWaitClock {
public:
    explicit TWaitClock(const std::optional<TWaitMoment>& From)
        : FSource(TickSource())
        , FTicks(FSource ? StartTicks(From) : 0)
        , FStartUs(From ? From->Us() : SteadyUs())
    {
    }
    std::uint64_t PassedUs() const
    {
        if (FSource)
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(FSource() - FTicks)) * 1000;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, SteadyUs() - FStartUs));
    }

private:
    // The moment's reading, when a tick source was set as it was taken;
    // else now.
    std::uint32_t StartTicks(const std::optional<TWaitMoment>& From) const
    {
        return From && From->Ticks() ? *From->Ticks() : FSource();
    }

    std::function<std::uint32_t()> FSource;
    std::uint32_t FTicks;
    std::int64_t FStartUs;
};
} // namespace

TWaitMoment::TWaitMoment()
    : FUs(SteadyUs())
{
    if (TickSource())
        FTicks = TickSource()();
}

void SetWaitTickSource(std::function<std::uint32_t()> Source)
{
    TickSource() = std::move(Source);
}

void Wait(std::uint32_t Ms)
{
    Wait(Ms, nullptr);
}

namespace {
// Whether a wait of Ms counted from Clock is over: more than Ms
// milliseconds have passed. Otherwise EachPass runs with the whole
// milliseconds passed.
bool WaitOver(
    const TWaitClock& Clock, std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass)
{
    const std::uint64_t Passed = Clock.PassedUs();
    if (Passed > static_cast<std::uint64_t>(Ms) * 1000)
        return true;
    if (EachPass)
        EachPass(static_cast<std::uint32_t>(Passed / 1000));
    return false;
}
} // namespace

void Wait(std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass)
{
    const TWaitClock Clock(std::nullopt);
    // At least one pass.
    do {
        Application().ProcessMessages();
        Sleep(1);
    } while (!WaitOver(Clock, Ms, EachPass));
}

TTask<> WaitTask(
    std::uint32_t Ms, std::function<void(std::uint32_t Passed)> EachPass, std::optional<TWaitMoment> From)
{
    const TWaitClock Clock(From);
    do
        co_await PollStep();
    while (!WaitOver(Clock, Ms, EachPass));
}

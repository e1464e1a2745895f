// The message-pumping wait of the text routines (declared in toolstd.h),
// compiled here because it runs the application's event loop.
#include "platform/forms.h"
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

void Wait(std::uint32_t Ms, const std::function<void(std::uint32_t Passed)>& EachPass)
{
    const std::uint32_t Start = Ticks();
    // At least one pass; the unsigned difference is the time passed modulo
    // 2^32, so the counter's wrap neither ends the wait early nor prolongs it.
    for (;;) {
        Application().ProcessMessages();
        Sleep(1);
        const std::uint32_t Passed = Ticks() - Start;
        if (Passed > Ms)
            return;
        if (EachPass)
            EachPass(Passed);
    }
}

#include "platform/forms.h"
#include "textutil/toolstd.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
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

// Passes made by Wait(Ms) with the counter starting at Start.
int Passes(std::uint32_t Start, std::uint32_t Step, std::uint32_t Ms)
{
    FakeTicks T { Start, Step };
    SetWaitTickSource([&T] { return T(); });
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
    for (const Case& C : Cases)
        EXPECT_EQ(Passes(C.Start, C.Step, C.Ms), C.Passes) << C.Name;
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

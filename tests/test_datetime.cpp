/*
 * Tests the date-time functions on a scale where one unit is one day and the fraction is the time
 * of day. The tests cover encoding fields to day numbers and back, refusing out-of-range fields,
 * minute and second steps, parsing of slash-separated dates and times, formatting by pattern
 * letters, and the clock seam behind Now. Fields holds all seven decoded parts, so a whole decode
 * compares in one EXPECT_EQ and prints itself on failure. Each rejected parse is checked by its
 * full message: the input in single quotes, then a fixed suffix.
 */
#include "platform/datetime.h"
#include "platform/sysutils.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace {

struct Fields {
    int Y, M, D, H, N, S, MS;
    bool operator==(const Fields& O) const
    {
        return Y == O.Y && M == O.M && D == O.D && H == O.H && N == O.N && S == O.S && MS == O.MS;
    }
};

std::ostream& operator<<(std::ostream& Os, const Fields& F)
{
    return Os << F.Y << "/" << F.M << "/" << F.D << " " << F.H << ":" << F.N << ":" << F.S << "." << F.MS;
}

// DecodeDateTime fills every field by reference, so the value-initialised struct is overwritten in
// full.
Fields Decode(TDateTime DT)
{
    Fields F {};
    DecodeDateTime(DT, F.Y, F.M, F.D, F.H, F.N, F.S, F.MS);
    return F;
}

// " は日付ではありません" and " は正しい日付と時刻ではありません" in Shift_JIS.
const std::string NotADate
    = "\x20\x82\xCD\x93\xFA\x95\x74\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// Used for StrToDateTime failures; NotADate above is used for StrToDate failures.
const std::string NotADateTime
    = "\x20\x82\xCD\x90\xB3\x82\xB5\x82\xA2\x93\xFA\x95\x74\x82\xC6\x8E\x9E\x8D\x8F\x82\xC5"
      "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

} // namespace

// Day 0 is 1899/12/30, so 1900/1/1 is 2.0. Noon on 2024/2/29 is 45351.5, and 06:00 on the next day
// is 45352.25. Before day 0, the time is still a positive fraction of the day: 06:00 on 1899/12/29
// is -1.25, not -2 + 0.75.
TEST(DateTime, EncodeGivesTheDayNumbersOfTheScale)
{
    struct Case {
        Fields F;
        double Value;
    } Cases[] = {
        { { 1899, 12, 30, 0, 0, 0, 0 }, 0.0 },
        { { 1900, 1, 1, 0, 0, 0, 0 }, 2.0 },
        { { 2000, 1, 1, 0, 0, 0, 0 }, 36526.0 },
        { { 2024, 2, 29, 12, 0, 0, 0 }, 45351.5 },
        { { 2024, 3, 1, 6, 0, 0, 0 }, 45352.25 },
        { { 1899, 12, 29, 6, 0, 0, 0 }, -1.25 },
        { { 9999, 12, 31, 23, 59, 59, 999 }, 2958465.0 + 86399999.0 / 86400000.0 },
    };
    // Each case is checked both ways: the fields encode to the value, and the value decodes back
    // to the same fields.
    for (const Case& C : Cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(C.F.Y, C.F.M, C.F.D, C.F.H, C.F.N, C.F.S, C.F.MS), C.Value) << C.F;
        EXPECT_EQ(Decode(C.Value), C.F) << C.Value;
    }
}

TEST(DateTime, EncodeRefusesOutOfRangeFields)
{
    // Each row puts a single field just outside its range. The first three rows are days that
    // their month or year lacks, such as 29 February in 2023.
    const Fields Bad[] = {
        { 2023, 2, 29, 0, 0, 0, 0 },
        { 2024, 2, 30, 0, 0, 0, 0 },
        { 2024, 4, 31, 0, 0, 0, 0 },
        { 2024, 13, 1, 0, 0, 0, 0 },
        { 2024, 0, 1, 0, 0, 0, 0 },
        { 2024, 1, 0, 0, 0, 0, 0 },
        { 0, 1, 1, 0, 0, 0, 0 },
        { 10000, 1, 1, 0, 0, 0, 0 },
        { 2024, 1, 1, 24, 0, 0, 0 },
        { 2024, 1, 1, 0, 60, 0, 0 },
        { 2024, 1, 1, 0, 0, 60, 0 },
        { 2024, 1, 1, 0, 0, 0, 1000 },
        { 2024, 1, 1, -1, 0, 0, 0 },
    };
    for (const Fields& F : Bad)
        EXPECT_THROW(EncodeDateTime(F.Y, F.M, F.D, F.H, F.N, F.S, F.MS), EConvertError) << F;
    EXPECT_NO_THROW(EncodeDateTime(1900, 2, 28, 0, 0, 0));
    EXPECT_THROW(EncodeDateTime(1900, 2, 29, 0, 0, 0), EConvertError); // 1900 is no leap year
    EXPECT_NO_THROW(EncodeDateTime(2000, 2, 29, 0, 0, 0));
}

TEST(DateTime, MinuteAndSecondArithmetic)
{
    // (t × 1440 − 1) / 1440 and (t × 86400 − 10) / 86400, across a day and a
    // year boundary; decoding rounds to the millisecond.
    EXPECT_EQ(Decode(IncMinute(EncodeDateTime(2024, 1, 1, 0, 0, 30), -1)),
        (Fields { 2023, 12, 31, 23, 59, 30, 0 }));
    EXPECT_EQ(Decode(IncSecond(EncodeDateTime(2024, 1, 1, 0, 0, 5), -10)),
        (Fields { 2023, 12, 31, 23, 59, 55, 0 }));
    // A step that stays within one day, beside the steps that cross a day, a month and a year.
    EXPECT_EQ(
        Decode(IncSecond(EncodeDateTime(2024, 3, 1, 12, 0, 0), -10)), (Fields { 2024, 3, 1, 11, 59, 50, 0 }));
    EXPECT_EQ(
        Decode(IncMinute(EncodeDateTime(2024, 3, 1, 0, 0, 0), -1)), (Fields { 2024, 2, 29, 23, 59, 0, 0 }));
    EXPECT_EQ(
        Decode(IncSecond(EncodeDateTime(2024, 6, 30, 23, 59, 59), 1)), (Fields { 2024, 7, 1, 0, 0, 0, 0 }));
    const TDateTime T = EncodeDateTime(2024, 5, 6, 7, 8, 9);
    EXPECT_DOUBLE_EQ(IncMinute(T, -1), (T * 1440 - 1) / 1440);
    EXPECT_DOUBLE_EQ(IncSecond(T, -10), (T * 86400 - 10) / 86400);
}

TEST(DateTime, StrToDate)
{
    struct Good {
        const char* Text;
        Fields F;
    } Goods[] = {
        { "2024/01/05", { 2024, 1, 5, 0, 0, 0, 0 } },
        { "2024/1/5", { 2024, 1, 5, 0, 0, 0, 0 } },
        { " 2024 / 12 / 31 ", { 2024, 12, 31, 0, 0, 0, 0 } },
        { "2024/02/29", { 2024, 2, 29, 0, 0, 0, 0 } },
    };
    // Single-digit parts and spaces around the parts and separators are accepted.
    for (const Good& G : Goods)
        EXPECT_EQ(Decode(StrToDate(G.Text)), G.F) << G.Text;

    // All of these throw EConvertError: the empty string, another separator, a missing day,
    // trailing text, a three-digit month, a five-digit or two-digit year, a date followed by a
    // time, and non-ASCII digits.
    for (const char* Bad : { "", "2024-01-05", "2024/13/01", "2023/02/29", "2024/00/10", "2024/01/32",
             "24/01/05", "2024/01", "2024/01/05x", "2024/001/05", "20240/1/5", "2024/01/05 12:00:00",
             "\x82\x51\x82\x4F\x82\x51\x82\x53/01/05" /* full-width digits */ }) {
        try {
            StrToDate(Bad);
            ADD_FAILURE() << "accepted " << Bad;
        } catch (const EConvertError& E) {
            EXPECT_EQ(E.Message(), "'" + std::string(Bad) + "'" + NotADate);
        }
    }
}

TEST(DateTime, StrToDateTimeReadsWhatTheEditorWrites)
{
    struct Good {
        const char* Text;
        Fields F;
    } Goods[] = {
        { "2024/01/05 23:59:59", { 2024, 1, 5, 23, 59, 59, 0 } },
        { "2024/01/05 00:00:00", { 2024, 1, 5, 0, 0, 0, 0 } },
        { "2024/1/5 9:05", { 2024, 1, 5, 9, 5, 0, 0 } },
        { "2024/01/05  01:02:03 ", { 2024, 1, 5, 1, 2, 3, 0 } },
        { "2024/02/29 12:00:00", { 2024, 2, 29, 12, 0, 0, 0 } },
    };
    // Seconds may be left out ("9:05"), and the date and time may be separated by more than one
    // space.
    for (const Good& G : Goods)
        EXPECT_EQ(Decode(StrToDateTime(G.Text)), G.F) << G.Text;

    // A date alone is refused, even with a trailing space. Also refused: fractional seconds, a
    // three-digit hour, and no space between date and time.
    for (const char* Bad : { "2024/01/05 24:00:00", "2024/01/05 12:60:00", "2024/01/05 12:00:60",
             "2023/02/29 00:00:00", "2024/04/31 10:00:00", "2024/01/05", "2024/01/05 ", "2024/01/05 12",
             "2024/01/05 12:00:", " 12:00:00", "2024/01/05 12:00:00 x", "2024/01/05 12:00:00.5",
             "2024/01/05 123:00:00", "2024/01/0512:00:00", "" }) {
        try {
            StrToDateTime(Bad);
            ADD_FAILURE() << "accepted " << Bad;
        } catch (const EConvertError& E) {
            EXPECT_EQ(E.Message(), "'" + std::string(Bad) + "'" + NotADateTime);
        }
    }
}

TEST(DateTime, FormatDateTime)
{
    const TDateTime T = EncodeDateTime(2024, 1, 5, 9, 5, 7, 600);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", T), "2024/01/05");
    EXPECT_EQ(FormatDateTime("hh:nn:ss", T), "09:05:07");
    // A year below 1000 is zero-padded to four digits by "yyyy".
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss", EncodeDateTime(999, 12, 31, 23, 59, 59)),
        "0999/12/31 23:59:59");
    // Other bytes are copied; a double-byte character is copied whole even
    // when its second byte is a pattern letter ("仕" is 0x8E 0x64, 'd').
    EXPECT_EQ(FormatDateTime("\x8E\x64"
                             "d [y]",
                  T),
        "\x8E\x64"
        "d [y]");
    // After the two-byte character is copied whole, the "dd" that follows is still read as a
    // pattern.
    EXPECT_EQ(FormatDateTime("\x8E\x64"
                             "dd",
                  T),
        "\x8E\x64"
        "05");
    // Written and read back.
    EXPECT_EQ(Decode(StrToDate(FormatDateTime("yyyy/mm/dd", T))), (Fields { 2024, 1, 5, 0, 0, 0, 0 }));
}

TEST(DateTime, NowFollowsTheClockSeam)
{
    const TDateTime Fixed = EncodeDateTime(2024, 1, 5, 11, 59, 0);
    // SetClock replaces the time source that Now reads. It is reset to nullptr at once so that
    // later code sees the system clock again.
    SetClock([Fixed] { return Fixed; });
    EXPECT_EQ(Now(), Fixed);
    SetClock(nullptr);

    // The system clock, in local time.
    const std::time_t Secs = std::time(nullptr);
    std::tm L {};
    localtime_r(&Secs, &L);
    const TDateTime Expected = EncodeDateTime(
        L.tm_year + 1900, L.tm_mon + 1, L.tm_mday, L.tm_hour, L.tm_min, L.tm_sec > 59 ? 59 : L.tm_sec);
    // The allowed difference is five seconds, written as a fraction of a day.
    EXPECT_NEAR(Now(), Expected, 5.0 / 86400);
}

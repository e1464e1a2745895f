/*
 * Converts between calendar values and a day count held in a double: the whole part counts days
 * from 1899-12-30 and the fraction is the time of day. It also reads and writes that value as
 * text. EncodeDateTime checks every field and throws EConvertError on a bad one; StrToDate and
 * StrToDateTime scan with TScanner and then encode, so scan and range failures both reach the
 * caller as EConvertError. DecodeDateTime is the inverse that FormatDateTime relies on. Now asks
 * the clock set by SetClock first and reads the local system time only while none is set.
 */
#include "platform/datetime.h"

#include "platform/sysutils.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr long long MSecsPerDay = 86400000LL;

// Messages, as Shift_JIS bytes (this library links no Qt, so no codec
// converts them): " は日付ではありません", " は正しい日付と時刻ではありません",
// "日付または時刻の値が範囲外です".
const char* const NotADate
    = "\x20\x82\xCD\x93\xFA\x95\x74\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const char* const NotADateTime
    = "\x20\x82\xCD\x90\xB3\x82\xB5\x82\xA2\x93\xFA\x95\x74\x82\xC6\x8E\x9E\x8D\x8F\x82\xC5"
      "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
const char* const OutOfRange
    = "\x93\xFA\x95\x74\x82\xDC\x82\xBD\x82\xCD\x8E\x9E\x8D\x8F\x82\xCC\x92\x6C\x82\xAA\x94\xCD"
      "\x88\xCD\x8A\x4F\x82\xC5\x82\xB7";

// A function-local static is built on first use, so SetClock works whenever it is called; an empty
// TClock lets Now fall through to the system clock.
TClock& Clock()
{
    static TClock C;
    return C;
}

bool IsLeapYear(int Y)
{
    return Y % 4 == 0 && (Y % 100 != 0 || Y % 400 == 0);
}

int DaysInMonth(int Y, int M)
{
    static const int Days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Days[M - 1] needs M in 1..12; ValidDate checks M before calling this, and && stops the call
    // for a bad month.
    return M == 2 && IsLeapYear(Y) ? 29 : Days[M - 1];
}

bool ValidDate(int Y, int M, int D)
{
    return Y >= 1 && Y <= 9999 && M >= 1 && M <= 12 && D >= 1 && D <= DaysInMonth(Y, M);
}

bool ValidTime(int H, int N, int S, int MS)
{
    return H >= 0 && H < 24 && N >= 0 && N < 60 && S >= 0 && S < 60 && MS >= 0 && MS < 1000;
}

// Days from 0001-01-01 (proleptic Gregorian), and back.
constexpr long long DaysFromCivil(int Y, int M, int D)
{
    // The year is counted from March, so a leap day falls at the year's end; for example,
    // 2000-02-29 counts in year 1999.
    Y -= M <= 2;
    const long long Era = (Y >= 0 ? Y : Y - 399) / 400;
    const long long Yoe = Y - Era * 400;
    // March is month 0 here, and (153 * m + 2) / 5 gives the days before month m: April (m = 1)
    // gives 155 / 5 = 31.
    const long long Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const long long Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + Doe;
}

void CivilFromDays(long long Z, int& Y, int& M, int& D)
{
    // Floors rather than truncates for negative day counts, so each era starts on a multiple of
    // 146097.
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long Doe = Z - Era * 146097;
    const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long long Mp = (5 * Doy + 2) / 153;
    D = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    M = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    // Adds back the year that was taken away for January and February.
    Y = static_cast<int>(Yoe + Era * 400 + (M <= 2));
}

// Day 0 of the date-time scale is 1899-12-30.
constexpr long long Epoch = DaysFromCivil(1899, 12, 30);

// Reads the date and time texts the way the platform scans them: blanks
// (0x20) may stand before each number and separator.
class TScanner {
public:
    explicit TScanner(const std::string& S)
        : FS(S)
    {
    }
    void Blanks()
    {
        while (FPos < FS.size() && FS[FPos] == ' ')
            ++FPos;
    }
    // Reads at most MaxDigits digits, and fails if a digit still follows. For example, Number(4,
    // 4, Y) on "12345" reads 1234, sees the '5' and returns false.
    bool Number(int MinDigits, int MaxDigits, int& Value)
    {
        Blanks();
        int Digits = 0;
        Value = 0;
        while (FPos < FS.size() && FS[FPos] >= '0' && FS[FPos] <= '9' && Digits < MaxDigits) {
            Value = Value * 10 + (FS[FPos] - '0');
            ++FPos;
            ++Digits;
        }
        return Digits >= MinDigits && !(FPos < FS.size() && FS[FPos] >= '0' && FS[FPos] <= '9');
    }
    bool Char(char C)
    {
        Blanks();
        if (FPos < FS.size() && FS[FPos] == C) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        Blanks();
        return FPos == FS.size();
    }

private:
    const std::string& FS;
    std::size_t FPos = 0;
};

// Year (four digits), date separator, month, date separator, day (one or two
// digits each), the order of the Japanese short date format.
bool ScanDate(TScanner& Sc, int& Y, int& M, int& D)
{
    // Day ranges are checked by ValidDate, so "2023/2/29" scans but is refused.
    return Sc.Number(4, 4, Y) && Sc.Char('/') && Sc.Number(1, 2, M) && Sc.Char('/') && Sc.Number(1, 2, D)
        && ValidDate(Y, M, D);
}

// Hour, time separator, minute, optionally time separator and second.
bool ScanTime(TScanner& Sc, int& H, int& N, int& S)
{
    S = 0;
    if (!(Sc.Number(1, 2, H) && Sc.Char(':') && Sc.Number(1, 2, N)))
        return false;
    // A second ':' then needs the seconds, so "12:30:" fails; with no second ':', S stays 0.
    if (Sc.Char(':') && !Sc.Number(1, 2, S))
        return false;
    return ValidTime(H, N, S, 0);
}

std::string Pad2(int V)
{
    std::string R = std::to_string(V);
    return R.size() < 2 ? "0" + R : R;
}

std::string Pad4(int V)
{
    std::string R = std::to_string(V);
    while (R.size() < 4)
        R = "0" + R;
    return R;
}

} // namespace

TDateTime Now()
{
    if (Clock())
        return Clock()();
    using namespace std::chrono;
    const auto T = system_clock::now();
    const std::time_t Secs = system_clock::to_time_t(T);
    std::tm Local {};
    // tm_sec can be 60 during a leap second; it is clamped to 59 because EncodeDateTime would
    // throw on 60.
    localtime_r(&Secs, &Local);
    // Before 1970, % 1000 of a negative count is negative, which is why MSec is clamped to 0
    // below.
    const int MSec = static_cast<int>(duration_cast<milliseconds>(T.time_since_epoch()).count() % 1000);
    return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min,
        Local.tm_sec > 59 ? 59 : Local.tm_sec, MSec < 0 ? 0 : MSec);
}

void SetClock(TClock C)
{
    Clock() = std::move(C);
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec)
{
    if (!ValidDate(Year, Month, Day) || !ValidTime(Hour, Minute, Second, MSec))
        throw EConvertError(OutOfRange);
    const double Date = static_cast<double>(DaysFromCivil(Year, Month, Day) - Epoch);
    // Sums whole milliseconds before dividing: 06:00 is 21600000 / 86400000 = 0.25.
    const double Time
        = static_cast<double>(((Hour * 60LL + Minute) * 60 + Second) * 1000 + MSec) / MSecsPerDay;
    // Before day 0 the time of day counts away from zero: -1.25 is
    // 1899-12-29 06:00.
    return Date < 0 ? Date - Time : Date + Time;
}

void DecodeDateTime(
    TDateTime DT, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second, int& MSec)
{
    // Rounded to the millisecond as a whole, so that a value a hair below
    // midnight (left by minute or second arithmetic) is the next day.
    const long long Total = std::llround(DT * MSecsPerDay);
    // Integer division truncates toward zero. For -1.25, Total is -108000000, so Days is -1
    // (1899-12-29) and Ms is 21600000 (06:00), the value EncodeDateTime gives.
    const long long Days = Total / MSecsPerDay;
    long long Ms = (Total < 0 ? -Total : Total) % MSecsPerDay;
    CivilFromDays(Days + Epoch, Year, Month, Day);
    MSec = static_cast<int>(Ms % 1000);
    Ms /= 1000;
    Second = static_cast<int>(Ms % 60);
    Ms /= 60;
    Minute = static_cast<int>(Ms % 60);
    Hour = static_cast<int>(Ms / 60);
}

TDateTime StrToDate(const std::string& S)
{
    TScanner Sc(S);
    int Y, M, D;
    if (!ScanDate(Sc, Y, M, D) || !Sc.AtEnd())
        throw EConvertError("'" + S + "'" + NotADate);
    return EncodeDateTime(Y, M, D, 0, 0, 0);
}

TDateTime StrToDateTime(const std::string& S)
{
    TScanner Sc(S);
    int Y, M, D, H, N, Sec;
    if (!ScanDate(Sc, Y, M, D) || !ScanTime(Sc, H, N, Sec) || !Sc.AtEnd())
        throw EConvertError("'" + S + "'" + NotADateTime);
    return EncodeDateTime(Y, M, D, H, N, Sec);
}

std::string FormatDateTime(const std::string& Format, TDateTime DT)
{
    int Y, M, D, H, N, S, MS;
    DecodeDateTime(DT, Y, M, D, H, N, S, MS);
    std::string R;
    std::size_t I = 0;
    const auto At = [&Format, &I](const char* Token) {
        return Format.compare(I, std::char_traits<char>::length(Token), Token) == 0;
    };
    while (I < Format.size()) {
        // Shift_JIS trail bytes can fall in the ASCII letter range, so the pair is skipped whole
        // rather than matched against the tokens.
        if (IsLeadByte(static_cast<unsigned char>(Format[I])) && I + 1 < Format.size()) {
            R += Format.substr(I, 2); // a double-byte character is copied whole
            I += 2;
        } else if (At("yyyy")) {
            R += Pad4(Y);
            I += 4;
        } else if (At("mm")) {
            R += Pad2(M);
            I += 2;
        } else if (At("dd")) {
            R += Pad2(D);
            I += 2;
        } else if (At("hh")) {
            R += Pad2(H);
            I += 2;
        } else if (At("nn")) {
            R += Pad2(N);
            I += 2;
        } else if (At("ss")) {
            R += Pad2(S);
            I += 2;
        } else {
            // "/" and ":" stand for the date and time separators, which are
            // "/" and ":" themselves; every other byte is copied.
            R += Format[I++];
        }
    }
    return R;
}

TDateTime IncMinute(TDateTime DT, int Minutes)
{
    // The result may land a hair off the exact minute, which DecodeDateTime's rounding absorbs:
    // IncMinute(0.5, 30) is 750 / 1440, decoded as 12:30.
    return (DT * 1440 + Minutes) / 1440;
}

TDateTime IncSecond(TDateTime DT, int Seconds)
{
    return (DT * 86400 + Seconds) / 86400;
}

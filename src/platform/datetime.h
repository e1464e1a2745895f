// Local date-times as the tool's forms use them: days since 1899-12-30, the
// time of day as the fraction. Plain C++ (compiled into sysutils).
//
// Regional settings are fixed to the Japanese system the tool is made for:
// short date format year, month, day; date separator "/"; time separator ":".
#pragma once

#include <functional>
#include <string>

using TDateTime = double;

// The local time now. Tests may replace the clock; the tool never does.
TDateTime Now();
using TClock = std::function<TDateTime()>;
void SetClock(TClock Clock); // an empty function restores the system clock

// Builds a date-time; raises EConvertError when a field is out of range.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec = 0);
void DecodeDateTime(
    TDateTime DT, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second, int& MSec);

// "yyyy/mm/dd" (one- or two-digit month and day accepted) to a date; raises
// EConvertError "'%s' は日付ではありません" (Shift_JIS) otherwise.
TDateTime StrToDate(const std::string& S);
// A date, blanks, then "hh:nn[:ss]"; raises EConvertError
// "'%s' は正しい日付と時刻ではありません" (Shift_JIS) otherwise (hour above 23,
// minute or second above 59, a day not in its month, a missing part).
TDateTime StrToDateTime(const std::string& S);
// The patterns the tool uses: yyyy, mm, dd, hh, nn, ss, "/" (date
// separator), ":" (time separator); other characters are copied.
std::string FormatDateTime(const std::string& Format, TDateTime DT);

TDateTime IncMinute(TDateTime DT, int Minutes);
TDateTime IncSecond(TDateTime DT, int Seconds);

/*
 * Gives the assertion raise and the small string routines of the platform layer, working on bytes
 * alone with no Qt and no locale, each walking its string once by index.
 */
#include "platform/sysutils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

void AssertionFailed(const char* FileName, int Line)
{
    // Only the part after the last '/' is kept; a name with no '/' stays whole.
    const char* Base = std::strrchr(FileName, '/');
    Base = Base ? Base + 1 : FileName;
    // "行" in Shift_JIS.
    throw EAssertionFailed(
        "Assertion failure (" + std::string(Base) + ", " + std::to_string(Line) + " \x8D\x73)");
}

std::string Trim(const std::string& S)
{
    std::size_t First = 0;
    std::size_t Last = S.size();
    // Bytes are compared unsigned, so Shift_JIS bytes of 0x81 and up are never trimmed.
    while (First < Last && static_cast<unsigned char>(S[First]) <= 0x20)
        ++First;
    while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 0x20)
        --Last;
    return S.substr(First, Last - First);
}

int StrToIntDef(const std::string& S, int Default)
{
    // Accepts what the platform's StrToInt accepts: optional blanks before an
    // optional sign, decimal digits, or '$'/"0x" hexadecimal.
    std::size_t I = 0;
    // Only spaces are skipped here, not tabs.
    while (I < S.size() && S[I] == ' ')
        ++I;
    bool Negative = false;
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
        Negative = S[I] == '-';
        ++I;
    }
    int Base = 10;
    if (I < S.size() && S[I] == '$') {
        Base = 16;
        ++I;
    } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
        Base = 16;
        I += 2;
    }
    // A text that is empty after its sign or prefix ("-", "$", "0x") gives Default.
    if (I >= S.size())
        return Default;
    long long Value = 0;
    for (; I < S.size(); ++I) {
        const char C = S[I];
        int Digit;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (Base == 16 && C >= 'a' && C <= 'f')
            Digit = C - 'a' + 10;
        else if (Base == 16 && C >= 'A' && C <= 'F')
            Digit = C - 'A' + 10;
        else
            return Default;
        Value = Value * Base + Digit;
        // The limit is INT_MAX + 1 so that "-2147483648" passes and is negated below, and checking
        // at each digit keeps Value from overflowing long long; "2147483648" passes here, then
        // fails the range check unless it was negative.
        if (Value > static_cast<long long>(INT_MAX) + 1)
            return Default;
    }
    if (Negative)
        Value = -Value;
    if (Value > INT_MAX || Value < INT_MIN)
        return Default;
    return static_cast<int>(Value);
}

std::string HTTPEncode(const std::string& S)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Result;
    Result.reserve(S.size() * 3);
    for (const char Ch : S) {
        const auto C = static_cast<unsigned char>(Ch);
        if (C == 0)
            break;
        if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')
            || std::strchr("*@._-$!'()", C) != nullptr) {
            Result += Ch;
        } else if (C == ' ') {
            Result += '+';
        } else {
            Result += '%';
            // High nibble first: byte 0x8D becomes "%8D".
            Result += Hex[C >> 4];
            Result += Hex[C & 0x0F];
        }
    }
    return Result;
}

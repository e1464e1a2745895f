// StrToIntDef on arbitrary text: a plain decimal number in range reads as
// the C library reads it; anything read at all reads back from its own
// decimal form; anything else gives the default, whichever it is.
#include "platform/sysutils.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Blanks, an optional sign and decimal digits only.
bool PlainDecimal(const std::string& S)
{
    std::size_t I = S.find_first_not_of(' ');
    if (I == std::string::npos)
        return false;
    if (S[I] == '+' || S[I] == '-')
        ++I;
    return I < S.size() && S.find_first_not_of("0123456789", I) == std::string::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string S(reinterpret_cast<const char*>(Data), Size);
    const int A = StrToIntDef(S, 1);
    const int B = StrToIntDef(S, 2);
    const bool Read = A == B;
    if (!Read && (A != 1 || B != 2))
        std::abort();
    if (Read && StrToIntDef(std::to_string(A), A == 0 ? 1 : 0) != A)
        std::abort();
    if (PlainDecimal(S)) {
        errno = 0;
        const long long Ref = std::strtoll(S.c_str(), nullptr, 10);
        const bool InRange = errno == 0 && Ref >= INT_MIN && Ref <= INT_MAX;
        if (InRange != Read || (InRange && A != Ref))
            std::abort();
    }
    return 0;
}

#include "textutil/jstrm.h"

#include "platform/sysutils.h"

namespace {

// Whether the byte at the 0-based offset Pos of the range starting at Begin
// is a trail byte: the run of lead bytes directly before it has odd length.
bool TrailAt(const unsigned char* Begin, std::size_t Pos)
{
    std::size_t Run = 0;
    while (Pos > 0 && IsLeadByte(Begin[Pos - 1])) {
        --Pos;
        ++Run;
    }
    return (Run & 1) != 0;
}

} // namespace

bool IsTrailByte(const std::string& S, int Index)
{
    if (Index < 1 || static_cast<std::size_t>(Index) > S.size())
        throw Exception("Illegal Index");
    return TrailAt(reinterpret_cast<const unsigned char*>(S.data()), static_cast<std::size_t>(Index) - 1);
}

std::string JTrim(const std::string& S)
{
    const auto* P = reinterpret_cast<const unsigned char*>(S.data());
    std::size_t First = 0;
    std::size_t Last = S.size(); // one past the last byte kept

    // Leading spaces: 0x20, or the pair 0x81 0x40.
    for (;;) {
        if (First < Last && P[First] == 0x20)
            First += 1;
        else if (First + 1 < Last && P[First] == 0x81 && P[First + 1] == 0x40)
            First += 2;
        else
            break;
    }

    // Trailing spaces. Whether the last byte is a trail byte is told from the
    // kept bytes only; the bytes trimmed off the front are spaces, never lead
    // bytes, so they would not change the answer anyway.
    while (Last > First) {
        const std::size_t L = Last - 1;
        if (TrailAt(P + First, L - First)) {
            if (P[L - 1] == 0x81 && P[L] == 0x40)
                Last -= 2;
            else
                break;
        } else if (P[L] == 0x20) {
            Last -= 1;
        } else {
            break;
        }
    }
    return S.substr(First, Last - First);
}

std::string JLeft(const std::string& S, std::size_t MaxBytes)
{
    if (S.size() <= MaxBytes)
        return S;
    std::size_t Kept = 0;
    while (Kept < MaxBytes) {
        const bool Double = IsLeadByte(static_cast<unsigned char>(S[Kept])) && Kept + 1 < S.size();
        const std::size_t Next = Kept + (Double ? 2 : 1);
        if (Next > MaxBytes)
            break;
        Kept = Next;
    }
    return S.substr(0, Kept);
}

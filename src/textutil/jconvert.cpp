#include "textutil/jconvert.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The two Shift_JIS bytes of JIS row J1 and cell J2, first byte in the low
// half of the result.
constexpr std::uint16_t JisPair(unsigned J1, unsigned J2)
{
    const unsigned First = ((J1 + 1) >> 1) + (J1 < 0x5F ? 0x70 : 0xB0);
    const unsigned Second = (J1 & 1) == 0 ? J2 + 0x7E : J2 <= 0x5F ? J2 + 0x1F : J2 + 0x20;
    return static_cast<std::uint16_t>((First & 0xFF) | ((Second & 0xFF) << 8));
}

// Every row and cell 0x00-0x7F, indexed by (J1 << 7) | J2: a page converts
// with one lookup per double-byte character.
struct TJisTable {
    std::array<std::uint16_t, 128 * 128> Pair {};
    constexpr TJisTable()
    {
        for (unsigned J1 = 0; J1 < 128; ++J1)
            for (unsigned J2 = 0; J2 < 128; ++J2)
                Pair[(J1 << 7) | J2] = JisPair(J1, J2);
    }
};

constexpr TJisTable JisTable {};

} // namespace

std::string JisToSjis(unsigned char J1, unsigned char J2)
{
    const std::uint16_t P = JisPair(J1 & 0x7F, J2 & 0x7F);
    return std::string { static_cast<char>(P & 0xFF), static_cast<char>(P >> 8) };
}

std::string EucToSjis(const std::string& S)
{
    const auto* In = reinterpret_cast<const unsigned char*>(S.data());
    const std::size_t Len = S.size();
    // A pair of input bytes never gives more than two output bytes; only a
    // lead byte at the very end gives two bytes for one.
    std::string Result(Len + 1, '\0');
    auto* Out = reinterpret_cast<unsigned char*>(&Result[0]);
    std::size_t I = 0;
    std::size_t O = 0;
    while (I < Len) {
        // Runs of ASCII, the bulk of a page's markup, are copied eight bytes
        // at a time.
        while (I + 8 <= Len) {
            std::uint64_t Word;
            std::memcpy(&Word, In + I, 8);
            if (Word & 0x8080808080808080ULL)
                break;
            std::memcpy(Out + O, &Word, 8);
            I += 8;
            O += 8;
        }
        if (I >= Len)
            break;
        const unsigned C = In[I];
        if (C <= 0x80 || C == 0xFF) {
            Out[O++] = static_cast<unsigned char>(C);
            ++I;
            continue;
        }
        const unsigned N = I + 1 < Len ? In[I + 1] : 0;
        if (C == 0x8E) {
            Out[O++] = static_cast<unsigned char>(N);
        } else {
            const std::uint16_t P = JisTable.Pair[((C & 0x7F) << 7) | (N & 0x7F)];
            Out[O++] = static_cast<unsigned char>(P & 0xFF);
            Out[O++] = static_cast<unsigned char>(P >> 8);
        }
        I += 2;
    }
    Result.resize(O);
    return Result;
}

// HTTPEncode on arbitrary bytes: only the unchanged set, '+' and %XX come
// out, and decoding gives the input back up to its first NUL.
#include "platform/sysutils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool Unchanged(char C)
{
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')
        || (C != '\0' && std::strchr("*@._-$!'()", C) != nullptr);
}

int HexValue(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1; // lower case is never written
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string In(reinterpret_cast<const char*>(Data), Size);
    const std::string Out = HTTPEncode(In);
    std::string Decoded;
    for (std::size_t I = 0; I < Out.size(); ++I) {
        const char C = Out[I];
        if (C == '%') {
            if (I + 2 >= Out.size())
                std::abort();
            const int Hi = HexValue(Out[I + 1]);
            const int Lo = HexValue(Out[I + 2]);
            if (Hi < 0 || Lo < 0)
                std::abort();
            const char Byte = static_cast<char>(Hi * 16 + Lo);
            if (Byte == ' ' || Unchanged(Byte)) // those are never escaped
                std::abort();
            Decoded += Byte;
            I += 2;
        } else if (C == '+') {
            Decoded += ' ';
        } else if (Unchanged(C)) {
            Decoded += C;
        } else {
            std::abort();
        }
    }
    if (Decoded != In.substr(0, In.find('\0')))
        std::abort();
    return 0;
}

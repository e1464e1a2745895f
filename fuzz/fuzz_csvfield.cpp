// CsvField on arbitrary lines and field numbers.
#include "textutil/toolstd.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    // The first byte picks the field, -8 to 247.
    const int N = static_cast<int>(Data[0]) - 8;
    const std::string Line(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::string Field = CsvField(Line, N);
    if (Field.size() > Line.size())
        std::abort();
    if (!Field.empty()
        && (static_cast<unsigned char>(Field.front()) <= 0x20
            || static_cast<unsigned char>(Field.back()) <= 0x20))
        std::abort();
    return 0;
}

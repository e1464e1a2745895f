// GetInputValue and HtmlDecode on arbitrary pages and name texts.
#include "textutil/toolstd.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    // The first byte gives the length of the name text that follows it; the
    // rest is the page.
    const std::size_t NameLen = Data[0] % 32 < Size - 1 ? Data[0] % 32 : Size - 1;
    const std::string Name(reinterpret_cast<const char*>(Data + 1), NameLen);
    const std::string Page(reinterpret_cast<const char*>(Data + 1 + NameLen), Size - 1 - NameLen);
    // Decoding never lengthens a text.
    if (HtmlDecode(Page).size() > Page.size())
        std::abort();
    if (GetInputValue(Page, Name).size() > Page.size())
        std::abort();
    ExtractBetween(Page, Name, "\"");
    return 0;
}

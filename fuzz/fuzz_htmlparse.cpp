// The tag tokenizer on arbitrary bytes: every text tokenizes and ends.
#include "textutil/uHtmlParse.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    THtmlParse P;
    P.SetText(std::string(reinterpret_cast<const char*>(Data), Size));
    std::string Tag;
    std::vector<std::string> Attrs;
    // Every token but the end consumes at least one byte.
    std::size_t Tokens = 0;
    while (P.NextToken(Tag, Attrs) != ptEnd) {
        if (++Tokens > Size)
            std::abort();
    }
    if (!Tag.empty() || !Attrs.empty() || P.NextToken(Tag, Attrs) != ptEnd)
        std::abort();
    return 0;
}

// EUC-JP conversion and trimming of arbitrary bytes.
#include "textutil/jconvert.h"
#include "textutil/jstrm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string In(reinterpret_cast<const char*>(Data), Size);
    const std::string Sjis = EucToSjis(In);
    // Each pair of input bytes gives at most two, a final lead byte two.
    if (Sjis.size() > Size + 1)
        std::abort();
    for (const std::string* S : { &In, &Sjis }) {
        const std::string T = JTrim(*S);
        if (T.size() > S->size() || S->find(T) == std::string::npos)
            std::abort();
        if (!S->empty())
            IsTrailByte(*S, static_cast<int>(S->size()));
    }
    return 0;
}

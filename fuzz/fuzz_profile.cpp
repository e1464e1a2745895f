// The profile (INI) file text on arbitrary contents: reading, and a write
// into whatever the file holds.
#include "platform/profile.h"
#include "textutil/toolstd.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    // The first byte tells how many of the last bytes are the value written.
    const std::size_t N = std::min<std::size_t>(Data[0], Size - 1);
    const std::string File(reinterpret_cast<const char*>(Data + 1), Size - 1 - N);
    const std::string Value = OneLine(std::string(reinterpret_cast<const char*>(Data + Size - N), N));

    TProfile P(File);
    const std::string Speed = P.ReadString("ENV", "SPEED", "<none>");
    const std::string Other = P.ReadString("other", "key", "<none>");
    // Its own text reads back to the same values.
    const TProfile Same(P.Text());
    if (Same.ReadString("ENV", "SPEED", "<none>") != Speed
        || Same.ReadString("other", "key", "<none>") != Other)
        std::abort();

    // The written key reads back as it would from a file holding only it,
    // also after the file is written and read again; other keys stay.
    P.WriteString("ENV", "ID", Value);
    const std::string Expected = TProfile("[ENV]\r\nID=" + Value + "\r\n").ReadString("ENV", "ID", "<none>");
    const TProfile Reread(P.Text());
    const TProfile& Written = P;
    for (const TProfile* Q : { &Written, &Reread }) {
        if (Q->ReadString("ENV", "ID", "<none>") != Expected)
            std::abort();
        if (Q->ReadString("ENV", "SPEED", "<none>") != Speed
            || Q->ReadString("other", "key", "<none>") != Other)
            std::abort();
    }
    return 0;
}

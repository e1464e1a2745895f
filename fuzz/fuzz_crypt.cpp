// Deciphering arbitrary bytes of arbitrary length with CBC over Blowfish must
// never crash: the only failures allowed are the framework's own errors (a
// length that is not a whole number of blocks, a bad pmBit marker). The same
// bytes taken as plaintext must also come back from a round trip.
//
// Input: mode byte, key length byte, IV length byte, key, IV, data.
#include "cipher/BlowFish.h"
#include "cipher/CryptUtils.h"
#include "platform/sysutils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Heap copies of exactly the right size, so the address sanitizer sees any
// read or write past the end.
std::unique_ptr<std::uint8_t[]> Copy(const std::uint8_t* Data, std::size_t Size)
{
    auto Out = std::make_unique<std::uint8_t[]>(Size ? Size : 1);
    if (Size)
        std::memcpy(Out.get(), Data, Size);
    return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 3)
        return 0;
    const auto Mode = static_cast<TPadMode>(Data[0] % 5);
    const std::size_t KeyLen = 1 + Data[1] % 80;
    const std::size_t IVLen = Data[2] % 20;
    Data += 3;
    Size -= 3;
    if (Size < KeyLen + IVLen)
        return 0;
    const auto Key = Copy(Data, KeyLen);
    const auto IV = Copy(Data + KeyLen, IVLen);
    Data += KeyLen + IVLen;
    Size -= KeyLen + IVLen;
    const int Len = static_cast<int>(Size);

    TCryptCBC C(
        Key.get(), static_cast<int>(KeyLen), new TBlowFish, IV.get(), static_cast<int>(IVLen), Mode, true);

    // Deciphering, between buffers and in place.
    const auto Src = Copy(Data, Size);
    const auto Dst = std::make_unique<std::uint8_t[]>(Size ? Size : 1);
    for (int Pass = 0; Pass < 2; ++Pass) {
        std::uint8_t* Out = Pass == 0 ? Dst.get() : Src.get();
        try {
            const int N = C.Decrypt(Src.get(), Out, Len);
            Check(Len % 8 == 0);
            Check(N <= Len);
            Check(N >= (Mode == pmLength ? Len - 255 : 0));
        } catch (const EAssertionFailed&) {
            Check(Len % 8 != 0);
        } catch (const Exception& E) {
            Check(Mode == pmBit && E.Message() == "Crypt Error");
        }
    }

    // The same bytes as plaintext: a round trip gives them back.
    const auto Plain = Copy(Data, Size);
    const int OutLen = C.OutputSize(Len);
    const auto Cipher = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(OutLen ? OutLen : 1));
    try {
        Check(C.Encrypt(Plain.get(), Cipher.get(), Len) == OutLen);
    } catch (const EAssertionFailed&) {
        Check(Mode == pmNone && Len % 8 != 0);
        return 0;
    }
    const auto Back = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(OutLen ? OutLen : 1));
    const int N = C.Decrypt(Cipher.get(), Back.get(), OutLen);
    if (Mode == pmZero || Mode == pmSpace) {
        // Fill bytes at the end of the data may go with the padding.
        const std::uint8_t Fill = Mode == pmZero ? 0x00 : 0x20;
        Check(N <= Len && N >= 0);
        Check(std::memcmp(Back.get(), Plain.get(), static_cast<std::size_t>(N)) == 0);
        for (int I = N; I < Len; ++I)
            Check(Plain[static_cast<std::size_t>(I)] == Fill);
    } else {
        Check(N == Len);
        Check(std::memcmp(Back.get(), Plain.get(), Size) == 0);
    }
    return 0;
}

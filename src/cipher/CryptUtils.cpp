/*
 * Implements the cipher base class's default block copies and the mode framework with its padding
 * and CBC. Encrypt checks the length, resets the chain from the IV, passes each whole block to the
 * subclass's EncryptBlock, then copies the tail into Dst, pads it and enciphers it as one more
 * block. Decrypt deciphers every block and subtracts the padding length read from the last one.
 * CBC's two block methods share the chaining register FChain, so blocks must be processed in order
 * within one call; FTemp keeps each ciphertext block so decryption can run in place.
 */
#include "cipher/CryptUtils.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <cstring>

namespace {

// Line numbers that the assertion messages of this module carry.
constexpr int DecryptLengthAssertLine = 315;
constexpr int EncryptLengthAssertLine = 323;

} // namespace

void XorBlock(void* Dst, const void* Src, int Count)
{
    auto* D = static_cast<std::uint8_t*>(Dst);
    const auto* S = static_cast<const std::uint8_t*>(Src);
    for (int I = 0; I < Count; ++I)
        D[I] ^= S[I];
}

void CryptError()
{
    throw Exception("Crypt Error");
}

// ---------------------------------------------------------------------------
// TCipher

void TCipher::SetKey(const void*, int) { }

void TCipher::StoreBlock(const void* Src, void* Dst)
{
    // memmove, not memcpy, so Src and Dst may be the same buffer or overlap.
    std::memmove(Dst, Src, static_cast<std::size_t>(GetBlockSize()));
}

void TCipher::LoadBlock(const void* Src, void* Dst)
{
    std::memmove(Dst, Src, static_cast<std::size_t>(GetBlockSize()));
}

void TCipher::Encipher(const void* Src, void* Dst)
{
    // The block is moved into Dst first, so the encryption and the store then work in place and
    // Src is only read.
    LoadBlock(Src, Dst);
    EncryptBlock(Dst, Dst);
    StoreBlock(Dst, Dst);
}

void TCipher::Decipher(const void* Src, void* Dst)
{
    LoadBlock(Src, Dst);
    DecryptBlock(Dst, Dst);
    StoreBlock(Dst, Dst);
}

// ---------------------------------------------------------------------------
// TCrypt

TCrypt::TCrypt(const void* AKey, int AKeyLen, TCipher* ACipher, const void* AIV, int AIVLen,
    TPadMode APadMode, bool AOwnsCipher)
    : FPadMode(APadMode)
    , FCipher(ACipher)
    , FOwnsCipher(AOwnsCipher)
{
    // A throw from SetKey or from allocating the buffers reaches the catch below.
    try {
        FCipher->SetKey(AKey, AKeyLen);
        const int Size = FCipher->GetBlockSize();
        // FIV is zero-filled before the copy, so a short IV is zero-extended: block size 8 and
        // AIVLen 5 copy 5 bytes and leave the last 3 zero.
        FIV.assign(static_cast<std::size_t>(Size), 0);
        FChain.assign(static_cast<std::size_t>(Size), 0);
        FTemp.assign(static_cast<std::size_t>(Size), 0);
        if (AIVLen > 0)
            std::memcpy(FIV.data(), AIV, static_cast<std::size_t>(std::min(Size, AIVLen)));
    } catch (...) {
        // The destructor does not run for a half-built object: a cipher
        // handed over to be owned must not be lost.
        if (FOwnsCipher)
            delete FCipher;
        throw;
    }
}

TCrypt::TCrypt(const std::string& AKey, TCipher* ACipher, const void* AIV, int AIVLen, TPadMode APadMode,
    bool AOwnsCipher)
    : TCrypt(AKey.data(), static_cast<int>(AKey.size()), ACipher, AIV, AIVLen, APadMode, AOwnsCipher)
{
}

TCrypt::~TCrypt()
{
    if (FOwnsCipher)
        delete FCipher;
}

int TCrypt::BlockSize() const
{
    return FCipher->GetBlockSize();
}

int TCrypt::OutputSize(int Len) const
{
    if (FPadMode == pmNone)
        return Len;
    const int Size = BlockSize();
    // At least one padding byte is always added: block size 8 gives 16 for Len 13 and 24 for Len
    // 16.
    return (Len / Size + 1) * Size;
}

void TCrypt::ResetChain()
{
    std::memcpy(FChain.data(), FIV.data(), FIV.size());
}

void TCrypt::InitEncrypt()
{
    ResetChain();
}

void TCrypt::InitDecrypt()
{
    ResetChain();
}

int TCrypt::Encrypt(const void* Src, void* Dst, int Len)
{
    const int Size = BlockSize();
    // A negative length would make the final block reach outside both
    // buffers; it fails the same precondition as a broken length.
    if (Len < 0 || (FPadMode == pmNone && Len % Size != 0))
        AssertionFailed(__FILE__, EncryptLengthAssertLine);
    // The chain restarts from the IV, so no state carries over from a previous call.
    InitEncrypt();
    const int Result = OutputSize(Len);

    const auto* S = static_cast<const std::uint8_t*>(Src);
    auto* D = static_cast<std::uint8_t*>(Dst);
    const int Blocks = Len / Size;
    for (int K = 0; K < Blocks; ++K)
        EncryptBlock(S + K * Size, D + K * Size);
    if (FPadMode != pmNone) {
        // P is where the partial tail begins; Len - P is 0 to block size - 1. With Len 13 and
        // block size 8: one whole block, P = 8, five data bytes and three padding bytes.
        const int P = Blocks * Size;
        PadCopy(S + P, D + P, Len - P);
        EncryptBlock(D + P, D + P);
    }
    return Result;
}

int TCrypt::Decrypt(const void* Src, void* Dst, int Len)
{
    const int Size = BlockSize();
    if (Len < 0 || Len % Size != 0)
        AssertionFailed(__FILE__, DecryptLengthAssertLine);
    // Returning here keeps Pad from reading the block before Dst.
    if (Len == 0)
        return 0;
    InitDecrypt();

    const auto* S = static_cast<const std::uint8_t*>(Src);
    auto* D = static_cast<std::uint8_t*>(Dst);
    const int Blocks = Len / Size;
    for (int K = 0; K < Blocks; ++K)
        DecryptBlock(S + K * Size, D + K * Size);
    return Len - Pad(D + Len - Size, Size, false);
}

void TCrypt::PadCopy(const void* Src, void* Dst, int Count)
{
    if (Count > 0)
        std::memmove(Dst, Src, static_cast<std::size_t>(Count));
    Pad(Dst, Count, true);
}

int TCrypt::Pad(void* Buf, int Count, bool Encrypting)
{
    auto* B = static_cast<std::uint8_t*>(Buf);
    switch (FPadMode) {
    case pmLength:
        return PadLength(B, Count, Encrypting);
    case pmBit:
        return PadBit(B, Count, Encrypting);
    case pmZero:
        return PadFill(B, Count, Encrypting, 0x00);
    case pmSpace:
        return PadFill(B, Count, Encrypting, 0x20);
    case pmNone:
        break;
    }
    return 0;
}

int TCrypt::PadLength(std::uint8_t* Buf, int Count, bool Encrypting)
{
    if (Encrypting) {
        const int N = BlockSize() - Count;
        // Block size 8, Count 5 writes three bytes of value 3; Count 0 fills a whole block with 8.
        std::memset(Buf + Count, N, static_cast<std::size_t>(N));
        return N;
    }
    // The last byte is the count, unchecked.
    return Buf[Count - 1];
}

int TCrypt::PadBit(std::uint8_t* Buf, int Count, bool Encrypting)
{
    if (Encrypting) {
        const int N = BlockSize() - Count;
        Buf[Count] = 0x80;
        // N is at least 1 because Count is below the block size, so the 0x80 marker always fits.
        std::memset(Buf + Count + 1, 0, static_cast<std::size_t>(N - 1));
        return N;
    }
    int I = Count - 1;
    while (I >= 0 && Buf[I] == 0x00)
        --I;
    // An all-zero block, or a last nonzero byte other than 0x80, raises "Crypt Error".
    if (I < 0 || Buf[I] != 0x80)
        CryptError();
    return Count - I;
}

int TCrypt::PadFill(std::uint8_t* Buf, int Count, bool Encrypting, std::uint8_t Fill)
{
    if (Encrypting) {
        const int N = BlockSize() - Count;
        std::memset(Buf + Count, Fill, static_cast<std::size_t>(N));
        return N;
    }
    // Trailing data bytes equal to Fill are stripped along with the padding.
    int I = Count;
    while (I > 0 && Buf[I - 1] == Fill)
        --I;
    return Count - I;
}

// ---------------------------------------------------------------------------
// TCryptCBC

void TCryptCBC::EncryptBlock(const void* Src, void* Dst)
{
    const int Size = BlockSize();
    // The plaintext is XORed into the chain and enciphered there; the ciphertext left in FChain is
    // the chain for the next block.
    XorBlock(FChain.data(), Src, Size);
    FCipher->Encipher(FChain.data(), FChain.data());
    std::memcpy(Dst, FChain.data(), static_cast<std::size_t>(Size));
}

void TCryptCBC::DecryptBlock(const void* Src, void* Dst)
{
    const int Size = BlockSize();
    // The ciphertext is kept first, so Src and Dst may be one buffer.
    std::memcpy(FTemp.data(), Src, static_cast<std::size_t>(Size));
    FCipher->Decipher(Src, Dst);
    XorBlock(Dst, FChain.data(), Size);
    // The saved ciphertext becomes the chain for the next block.
    std::memcpy(FChain.data(), FTemp.data(), static_cast<std::size_t>(Size));
}

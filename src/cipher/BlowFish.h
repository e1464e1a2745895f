// The Blowfish block cipher: 64-bit block, 16 rounds, a key of any length
// from one byte, initial tables from the hexadecimal digits of pi.
#pragma once

#include "cipher/CryptUtils.h"

#include <array>
#include <cstdint>

// The published initial P-array and S-boxes (S-box 0, then 1, 2 and 3): the
// hexadecimal digits of pi after the point, cut into 1042 successive words.
extern const std::uint32_t BfInitP[18];
extern const std::uint32_t BfInitS[1024];

// Blowfish. The internal form of a block is two 32-bit words in host byte
// order, word 0 from bytes 0 to 3 and word 1 from bytes 4 to 7, the
// lowest-numbered byte most significant. Every block operation accepts one
// buffer as both Src and Dst.
class TBlowFish : public TCipher {
public:
    TBlowFish();

    std::string GetName() const override; // "BlowFish"
    int GetBlockSize() const override; // 8
    // Key schedule from AKeyLen >= 1 bytes, used cyclically (the first 72
    // positions); starts again from the initial tables. An empty key is a
    // broken precondition (EAssertionFailed).
    void SetKey(const void* AKey, int AKeyLen) override;
    void EncryptBlock(const void* Src, void* Dst) override;
    void DecryptBlock(const void* Src, void* Dst) override;
    void StoreBlock(const void* Src, void* Dst) override;
    void LoadBlock(const void* Src, void* Dst) override;

private:
    std::uint32_t F(std::uint32_t X) const;
    void Round(std::uint32_t& X, std::uint32_t Y, int I) const;
    void EncipherPair(std::uint32_t L, std::uint32_t R, std::uint32_t& L2, std::uint32_t& R2) const;
    void DecipherPair(std::uint32_t L, std::uint32_t R, std::uint32_t& L2, std::uint32_t& R2) const;
    static int NextKeyIndex(int& Index, int AKeyLen);

    std::array<std::uint32_t, 18> FP {};
    std::array<std::array<std::uint32_t, 256>, 4> FS {};
};

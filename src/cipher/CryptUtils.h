// Block cipher framework: the abstract block cipher, the mode framework with
// its initialisation vector, chaining register and padding, and CBC.
//
// Errors: a broken precondition raises EAssertionFailed ("Assertion failure
// (CryptUtils.cpp, <line> 行)"); a bad pmBit padding marker raises Exception
// with the message "Crypt Error".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Padding of the final block. The value is stored in one byte.
enum TPadMode : std::uint8_t {
    pmLength, // every padding byte holds the number of padding bytes
    pmBit, // one byte 0x80, then zero bytes
    pmZero, // zero bytes
    pmSpace, // space bytes (0x20)
    pmNone // no padding: the data must be a whole number of blocks
};

// XORs the first Count bytes of Src into Dst; nothing when Count <= 0.
void XorBlock(void* Dst, const void* Src, int Count);

// Raises Exception("Crypt Error").
[[noreturn]] void CryptError();

// An abstract block cipher. A block is held between LoadBlock and StoreBlock
// in the cipher's own internal form, inside the block's own bytes.
class TCipher {
public:
    TCipher() = default;
    virtual ~TCipher() = default;
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    virtual std::string GetName() const = 0;
    virtual int GetBlockSize() const = 0;
    // Key schedule; does nothing here.
    virtual void SetKey(const void* AKey, int AKeyLen);
    // One block in the internal form; Src and Dst may be the same buffer.
    virtual void EncryptBlock(const void* Src, void* Dst) = 0;
    virtual void DecryptBlock(const void* Src, void* Dst) = 0;
    // Internal form to bytes and back; here a copy of one block.
    virtual void StoreBlock(const void* Src, void* Dst);
    virtual void LoadBlock(const void* Src, void* Dst);

    // LoadBlock(Src, Dst), then EncryptBlock and StoreBlock in place at Dst.
    void Encipher(const void* Src, void* Dst);
    // The same with DecryptBlock.
    void Decipher(const void* Src, void* Dst);
};

// The mode framework: buffers of any length, the initialisation vector, the
// chaining register and the padding. The chain starts again from the IV at
// every Encrypt and Decrypt, so calls are independent of each other.
class TCrypt {
public:
    // Hands the key to ACipher->SetKey unchanged and keeps only the cipher.
    // The IV is cut or zero-extended to the block size. When AOwnsCipher is
    // set the cipher is destroyed with this object (also when construction
    // fails).
    TCrypt(const void* AKey, int AKeyLen, TCipher* ACipher, const void* AIV, int AIVLen, TPadMode APadMode,
        bool AOwnsCipher);
    // The same with the bytes of a string as the key.
    TCrypt(const std::string& AKey, TCipher* ACipher, const void* AIV, int AIVLen, TPadMode APadMode,
        bool AOwnsCipher);
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    int BlockSize() const;
    // Ciphertext size of Len plaintext bytes: Len under pmNone, otherwise the
    // smallest multiple of the block size above Len.
    int OutputSize(int Len) const;
    // Enciphers Len bytes at Src into OutputSize(Len) bytes at Dst and
    // returns that count. Src and Dst are the same buffer or do not overlap.
    int Encrypt(const void* Src, void* Dst, int Len);
    // Deciphers Len bytes (a multiple of the block size) at Src into Len
    // bytes at Dst and returns how many of them are plaintext. Under pmLength
    // the result is not checked and may be below zero for damaged data.
    int Decrypt(const void* Src, void* Dst, int Len);
    // FChain := FIV.
    void ResetChain();

protected:
    virtual void EncryptBlock(const void* Src, void* Dst) = 0;
    virtual void DecryptBlock(const void* Src, void* Dst) = 0;
    virtual void InitEncrypt();
    virtual void InitDecrypt();
    // Encrypting: Buf holds Count data bytes (0 .. block size - 1); writes
    // the padding after them and returns its length. Decrypting: Buf is the
    // last deciphered block (Count = block size); returns the padding length.
    virtual int Pad(void* Buf, int Count, bool Encrypting);
    // Copies Count bytes from Src to Dst and pads them there.
    void PadCopy(const void* Src, void* Dst, int Count);

    TPadMode FPadMode;
    TCipher* FCipher;
    std::vector<std::uint8_t> FIV;
    std::vector<std::uint8_t> FChain;
    std::vector<std::uint8_t> FTemp;
    bool FOwnsCipher;

private:
    int PadLength(std::uint8_t* Buf, int Count, bool Encrypting);
    int PadBit(std::uint8_t* Buf, int Count, bool Encrypting);
    int PadFill(std::uint8_t* Buf, int Count, bool Encrypting, std::uint8_t Fill);
};

// Cipher block chaining (NIST SP 800-38A).
class TCryptCBC : public TCrypt {
public:
    using TCrypt::TCrypt;

protected:
    void EncryptBlock(const void* Src, void* Dst) override;
    void DecryptBlock(const void* Src, void* Dst) override;
};

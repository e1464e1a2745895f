// Block cipher framework: the abstract block cipher, the mode framework with
// its initialisation vector, chaining register and padding, and CBC.
#pragma once

#include <cstdint>
#include <string>

enum TPadMode : std::uint8_t { pmLength, pmBit, pmZero, pmSpace, pmNone };

void XorBlock(void* Dst, const void* Src, int Count);
[[noreturn]] void CryptError();

class TCipher {
public:
    virtual ~TCipher() = default;
    virtual std::string GetName() const = 0;
    virtual int GetBlockSize() const = 0;
    virtual void SetKey(const void* AKey, int AKeyLen) = 0;
    virtual void EncryptBlock(const void* Src, void* Dst) = 0;
    virtual void DecryptBlock(const void* Src, void* Dst) = 0;
    virtual void StoreBlock(const void* Src, void* Dst);
    virtual void LoadBlock(const void* Src, void* Dst);
    void Encipher(const void* Src, void* Dst);
    void Decipher(const void* Src, void* Dst);
};

class TCrypt {
public:
    TCrypt(const void* AKey, int AKeyLen, TCipher* ACipher, const void* AIV, int AIVLen, TPadMode APadMode,
           bool AOwnsCipher);
    TCrypt(const std::string& AKey, TCipher* ACipher, const std::string& AIV, TPadMode APadMode, bool AOwnsCipher);
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    int BlockSize() const;
    int OutputSize(int InputSize) const;
    int Encrypt(const void* Src, void* Dst, int Len);
    int Decrypt(const void* Src, void* Dst, int Len);
    void ResetChain();

protected:
    virtual void InitEncrypt();
    virtual void InitDecrypt();
    virtual int Pad(void* Buf, int Len);
};

class TCryptCBC : public TCrypt {
public:
    using TCrypt::TCrypt;
};

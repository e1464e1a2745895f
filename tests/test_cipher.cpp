/*
 * Tests the Blowfish block cipher and the CBC wrapper TCryptCBC with its padding modes. Small
 * helpers turn hex text into bytes, build letter-sequence plaintexts, and build CBC objects over
 * either real Blowfish or an identity cipher that passes blocks through unchanged, so padding and
 * chaining can be read straight off the output. Blowfish is checked against fixed vectors, key
 * cycling, rekeying and block byte order. CBC is checked with a chaining vector, round trips for
 * every mode and length, padding parsed on decryption, length preconditions, recovery after errors
 * and cipher ownership. Most tests encrypt through EncryptAll, which sizes the buffer with
 * OutputSize first.
 */
#include "cipher/BlowFish.h"
#include "cipher/CryptUtils.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the text two characters at a time and turns each pair of hex digits into a byte, so "3A91"
// gives {0x3A, 0x91}. An odd final digit is dropped, and an empty string gives no bytes.
Bytes Hex(const std::string& S)
{
    Bytes Out;
    // Written as I + 1 < size rather than I < size - 1, so an empty string cannot wrap the
    // unsigned size around.
    for (std::size_t I = 0; I + 1 < S.size(); I += 2)
        Out.push_back(static_cast<std::uint8_t>(std::stoi(S.substr(I, 2), nullptr, 16)));
    return Out;
}

// Gives Len bytes that cycle through 26 values starting at First. With the default that is A to Z
// repeating, so byte 26 is 'A' again, and Len 0 gives an empty vector.
Bytes Seq(int Len, std::uint8_t First = 'A')
{
    Bytes Out(static_cast<std::size_t>(Len));
    for (int I = 0; I < Len; ++I)
        Out[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(First + I % 26);
    return Out;
}

// Traces index this array by the TPadMode value itself, so each entry must sit at its mode's
// numeric value; AllModes lists the same modes in the same order.
const char* const ModeNames[] = { "pmLength", "pmBit", "pmZero", "pmSpace", "pmNone" };
const TPadMode AllModes[] = { pmLength, pmBit, pmZero, pmSpace, pmNone };

// "Assertion failure (CryptUtils.cpp, <line> 行)", 行 in Shift_JIS.
std::string AssertMessage(int Line)
{
    // The whole message is compared, including the final two bytes and the closing parenthesis, so
    // it must match what EAssertionFailed reports byte for byte.
    return "Assertion failure (CryptUtils.cpp, " + std::to_string(Line) + " \x8D\x73)";
}

// A block cipher of 8 bytes that leaves every block as it is: with a zero IV,
// the CBC ciphertext of a single block is the padded plaintext block, and the
// deciphered last block is whatever the test puts there. It counts its own
// destruction for the ownership tests.
class TIdentityCipher : public TCipher {
public:
    // A null pointer turns the counting off.
    explicit TIdentityCipher(int* Destroyed = nullptr)
        : FDestroyed(Destroyed)
    {
    }
    // The caller's counter must outlive the cipher, because it is written through the pointer at
    // destruction.
    ~TIdentityCipher() override
    {
        if (FDestroyed)
            ++*FDestroyed;
    }
    std::string GetName() const override { return "Identity"; }
    // Eight bytes, like Blowfish, so OutputSize gives the same numbers for either cipher.
    int GetBlockSize() const override { return 8; }
    // memmove, not memcpy, because CBC may pass the same buffer as Src and Dst when it works in
    // place.
    void EncryptBlock(const void* Src, void* Dst) override { std::memmove(Dst, Src, 8); }
    void DecryptBlock(const void* Src, void* Dst) override { std::memmove(Dst, Src, 8); }

private:
    // Not owned; only incremented.
    int* FDestroyed;
};

// A null IV of length 0 acts as a zero IV, as the IV test below shows for Blowfish. So the first
// ciphertext block is the padded plaintext itself. The final true hands the cipher to the CBC
// object, which deletes it.
std::unique_ptr<TCryptCBC> IdentityCBC(TPadMode Mode)
{
    return std::make_unique<TCryptCBC>("", new TIdentityCipher, nullptr, 0, Mode, true);
}

// A fixed 12-character key shared by every Blowfish CBC test and by the hand-made chain below.
const std::string Key12 = "k7Rq2Wm9Tz4X";
// 16 hex digits, so exactly one 8-byte block.
const Bytes IV8 = Hex("3A91C0F45E2B7D68");

// The IV is passed at whatever length it has. Tests hand in short, long and empty IVs to check how
// TCryptCBC cuts or fills them.
std::unique_ptr<TCryptCBC> BlowfishCBC(TPadMode Mode, const Bytes& IV = IV8)
{
    return std::make_unique<TCryptCBC>(
        Key12, new TBlowFish, IV.data(), static_cast<int>(IV.size()), Mode, true);
}

// EXPECT_EQ only records a mismatch, so the buffer is still returned and the caller's own checks
// still run.
Bytes EncryptAll(TCrypt& C, const Bytes& Plain)
{
    // The output is sized with OutputSize because padding makes it longer than the input: 5 bytes
    // under pmLength become 8.
    Bytes Out(static_cast<std::size_t>(C.OutputSize(static_cast<int>(Plain.size()))));
    const int N = C.Encrypt(Plain.data(), Out.data(), static_cast<int>(Plain.size()));
    EXPECT_EQ(N, static_cast<int>(Out.size()));
    return Out;
}

} // namespace

// ---------------------------------------------------------------------------
// Blowfish

// Eric Young's test vectors for Blowfish, as published by Bruce Schneier
// (https://www.schneier.com/code/vectors.txt): the 34 ECB records
// (key bytes, clear bytes, cipher bytes).
TEST(BlowFish, PublishedEcbVectors)
{
    struct Vector {
        const char *Key, *Clear, *Cipher;
    } const Vectors[] = {
        { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
        { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A" },
        { "3000000000000000", "1000000000000001", "7D856F9A613063F2" },
        { "1111111111111111", "1111111111111111", "2466DD878B963C9D" },
        { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
        { "1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7" },
        { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
        { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" },
        { "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B" },
        { "0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0" },
        { "07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4" },
        { "3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB" },
        { "04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A" },
        { "0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918" },
        { "0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98" },
        { "43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5" },
        { "07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79" },
        { "04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3" },
        { "37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969" },
        { "1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B" },
        { "584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E" },
        { "025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD" },
        { "49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019" },
        { "4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3" },
        { "49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5" },
        { "018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778" },
        { "1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201" },
        { "0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2" },
        { "1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE" },
        { "E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D" },
        { "0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4" },
        { "FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC" },
        { "0123456789ABCDEF", "0000000000000000", "245946885754369A" },
        { "FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A" },
    };
    for (const auto& V : Vectors) {
        SCOPED_TRACE(std::string("key ") + V.Key + " clear " + V.Clear);
        const Bytes Key = Hex(V.Key), Clear = Hex(V.Clear), Cipher = Hex(V.Cipher);
        // A new object for each vector, so no key schedule carries over from the previous record.
        TBlowFish B;
        B.SetKey(Key.data(), static_cast<int>(Key.size()));

        Bytes Out(8);
        B.Encipher(Clear.data(), Out.data());
        EXPECT_EQ(Out, Cipher);
        Bytes Back(8);
        B.Decipher(Out.data(), Back.data());
        EXPECT_EQ(Back, Clear);

        // Src and Dst are the same pointer here. The result may only match if the whole block is
        // read before any of it is written.
        Bytes InPlace = Clear;
        B.Encipher(InPlace.data(), InPlace.data());
        EXPECT_EQ(InPlace, Cipher);
        B.Decipher(InPlace.data(), InPlace.data());
        EXPECT_EQ(InPlace, Clear);
    }
}

// The same source's "set_key test data": one block under keys of 1 to 24
// bytes, which exercises the cyclic use of the key bytes.
TEST(BlowFish, PublishedKeyLengthVectors)
{
    const Bytes AllKey = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const Bytes Clear = Hex("FEDCBA9876543210");
    // Entry Len - 1 is the expected ciphertext when only the first Len bytes of AllKey are used.
    const char* const Ciphers[24] = {
        "F9AD597C49DB005E",
        "E91D21C1D961A6D6",
        "E9C2B70A1BC65CF3",
        "BE1E639408640F05",
        "B39E44481BDB1E6E",
        "9457AA83B1928C0D",
        "8BB77032F960629D",
        "E87A244E2CC85E82",
        "15750E7A4F4EC577",
        "122BA70B3AB64AE0",
        "3A833C9AFFC537F6",
        "9409DA87A90F6BF2",
        "884F80625060B8B4",
        "1F85031C19E11968",
        "79D9373A714CA34F",
        "93142887EE3BE15C",
        "03429E838CE2D14B",
        "A4299E27469FF67B",
        "AFD5AED1C1BC96A8",
        "10851C0E3858DA9F",
        "E6F51ED79B9DB21F",
        "64A6E14AFD36B46F",
        "80C7D7D45A5479AD",
        "05044B62FA52D080",
    };
    for (int Len = 1; Len <= 24; ++Len) {
        SCOPED_TRACE("key length " + std::to_string(Len));
        TBlowFish B;
        // Only a prefix of the 24-byte key is passed, so each round gets a shorter key than the
        // buffer holds.
        B.SetKey(AllKey.data(), Len);
        Bytes Out(8);
        B.Encipher(Clear.data(), Out.data());
        EXPECT_EQ(Out, Hex(Ciphers[Len - 1]));
        B.Decipher(Out.data(), Out.data());
        EXPECT_EQ(Out, Clear);
    }
}

TEST(BlowFish, KeyBytesAreUsedCyclicallyOverSeventyTwoPositions)
{
    // Enciphers one fixed block under the given key, so two keys that give the same schedule give
    // the same 8 bytes.
    auto CipherOf = [](const std::string& Key) {
        TBlowFish B;
        B.SetKey(Key.data(), static_cast<int>(Key.size()));
        Bytes Out(8);
        B.Encipher(Hex("0011223344556677").data(), Out.data());
        return Out;
    };
    std::string Long;
    // 72 distinct characters from '!', so no shorter repeating key can line up with this one.
    for (int I = 0; I < 72; ++I)
        Long += static_cast<char>('!' + I);

    // A one-byte key works as that byte repeated: the word K K K K per entry.
    EXPECT_EQ(CipherOf("\xA5"), CipherOf("\xA5\xA5\xA5\xA5"));
    // 72 copies of the byte match the single byte, because the key is cycled over 72 positions.
    EXPECT_EQ(CipherOf("\xA5"), CipherOf(std::string(72, '\xA5')));
    // 18 bytes go into 72 four times, so "abcabc..." fills the 72 positions exactly as "abc" does.
    EXPECT_EQ(CipherOf("abc"), CipherOf("abcabcabcabcabcabc"));
    // Four bytes also divide 72, but the cycle differs from that of "abc" at every fourth
    // position.
    EXPECT_NE(CipherOf("abc"), CipherOf("abcd"));
    // Only the first 72 key bytes count.
    EXPECT_EQ(CipherOf(Long + "X"), CipherOf(Long));
    EXPECT_EQ(CipherOf(Long + "XYZXYZ"), CipherOf(Long));
    // Changing the 72nd byte changes the result, so the limit is exactly 72 bytes and not fewer.
    EXPECT_NE(CipherOf(Long.substr(0, 71) + "X"), CipherOf(Long));
}

TEST(BlowFish, SetKeyStartsAgainFromTheInitialTables)
{
    const std::string A = "first key", B = "second";
    const Bytes Clear = Hex("0123456789ABCDEF");
    TBlowFish Fresh;
    Fresh.SetKey(B.data(), static_cast<int>(B.size()));
    Bytes Expected(8);
    Fresh.Encipher(Clear.data(), Expected.data());

    TBlowFish Rekeyed;
    Rekeyed.SetKey(A.data(), static_cast<int>(A.size()));
    // Keying with A first must not matter. SetKey has to rebuild the schedule from the starting
    // tables rather than from the tables A left behind.
    Rekeyed.SetKey(B.data(), static_cast<int>(B.size()));
    Bytes Out(8);
    Rekeyed.Encipher(Clear.data(), Out.data());
    EXPECT_EQ(Out, Expected);

    // Setting the same key again gives the same result, so rekeying does not build on itself.
    Rekeyed.SetKey(B.data(), static_cast<int>(B.size()));
    Rekeyed.Encipher(Clear.data(), Out.data());
    EXPECT_EQ(Out, Expected);
}

TEST(BlowFish, BlockFormAndIdentity)
{
    TBlowFish B;
    EXPECT_EQ(B.GetName(), "BlowFish");
    EXPECT_EQ(B.GetBlockSize(), 8);

    const Bytes Block = Hex("0102030405060708");
    std::uint32_t Words[2];
    // Bytes are read as big-endian words: 01 02 03 04 becomes 0x01020304.
    B.LoadBlock(Block.data(), Words);
    EXPECT_EQ(Words[0], 0x01020304u);
    EXPECT_EQ(Words[1], 0x05060708u);
    Bytes Stored(8);
    B.StoreBlock(Words, Stored.data());
    EXPECT_EQ(Stored, Block);

    Bytes InPlace = Block;
    // The words overwrite the same bytes. The memcpy then reads them back in host layout, and the
    // value shows the word was stored as a native integer.
    B.LoadBlock(InPlace.data(), InPlace.data());
    std::memcpy(Words, InPlace.data(), 8);
    EXPECT_EQ(Words[0], 0x01020304u);
    // Storing in place turns the native words back into the original big-endian bytes.
    B.StoreBlock(InPlace.data(), InPlace.data());
    EXPECT_EQ(InPlace, Block);
}

TEST(BlowFish, EmptyKeyIsABrokenPrecondition)
{
    TBlowFish B;
    // A zero key length is rejected with EAssertionFailed.
    EXPECT_THROW(B.SetKey("", 0), EAssertionFailed);
    // Handed to a mode object that owns it, the cipher is freed although the
    // mode object is never built (the leak checker of the sanitizer build
    // watches this).
    int Destroyed = 0;
    // Counts destructions through a pointer that outlives the object. This relies on TBlowFish's
    // destructor being virtual, which the override requires.
    struct TCountedBlowFish : TBlowFish {
        int* Count;
        explicit TCountedBlowFish(int* ACount)
            : Count(ACount)
        {
        }
        ~TCountedBlowFish() override { ++*Count; }
    };
    // The constructor fails. Because ownership was handed over, the cipher must be deleted inside
    // the failing constructor, since no caller can reach it afterwards.
    EXPECT_THROW(
        TCryptCBC("", new TCountedBlowFish(&Destroyed), IV8.data(), 8, pmLength, true), EAssertionFailed);
    EXPECT_EQ(Destroyed, 1);
}

// ---------------------------------------------------------------------------
// Cipher framework and CBC

// Eric Young's chaining mode test data from the same source: CBC over
// Blowfish, 29 data bytes filled with zero bytes to 32.
TEST(CryptCBC, PublishedChainingVector)
{
    const Bytes Key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const Bytes IV = Hex("FEDCBA9876543210");
    const Bytes Data = Hex("37363534333231204E6F77206973207468652074696D6520666F722000");
    const Bytes Cipher = Hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    // The pointer-and-length key overload takes the 16-byte key. pmZero fills the 29 bytes up to
    // (29/8 + 1) * 8 = 32.
    TCryptCBC C(Key.data(), static_cast<int>(Key.size()), new TBlowFish, IV.data(), 8, pmZero, true);
    EXPECT_EQ(EncryptAll(C, Data), Cipher);

    Bytes Back(32);
    // The trailing data NUL goes with the zero fill.
    EXPECT_EQ(C.Decrypt(Cipher.data(), Back.data(), 32), 28);
    // All 29 data bytes still match, because byte 28 of Back is the zero that decryption left in
    // place.
    EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Back.begin()));
}

TEST(CryptCBC, RoundTripsEveryModeAndLength)
{
    for (TPadMode Mode : AllModes) {
        auto C = BlowfishCBC(Mode);
        for (int Len = 0; Len <= 40; ++Len) {
            // pmNone cannot pad, so only whole blocks can be encrypted.
            if (Mode == pmNone && Len % 8 != 0)
                continue;
            SCOPED_TRACE(std::string(ModeNames[Mode]) + " length " + std::to_string(Len));
            const Bytes Plain = Seq(Len);
            const int Out = C->OutputSize(Len);
            // With padding, the output always gains a block: 0 gives 8, 8 gives 16 and 40 gives
            // 48.
            EXPECT_EQ(Out, Mode == pmNone ? Len : (Len / 8 + 1) * 8);

            // Between buffers, and the same once more with the same object.
            const Bytes Cipher = EncryptAll(*C, Plain);
            // A second call on the same object gives the same bytes, so each Encrypt restarts the
            // chain from the IV.
            EXPECT_EQ(EncryptAll(*C, Plain), Cipher);
            if (Len > 0) {
                // Only the first Len bytes can be compared with the plaintext; the rest is
                // padding.
                EXPECT_NE(Bytes(Cipher.begin(), Cipher.begin() + Len), Plain);
            }

            // In place gives the same ciphertext.
            Bytes Buf = Plain;
            // In place, the buffer must already have room for the padding before Encrypt writes
            // it.
            Buf.resize(static_cast<std::size_t>(Out));
            EXPECT_EQ(C->Encrypt(Buf.data(), Buf.data(), Len), Out);
            EXPECT_EQ(Buf, Cipher);

            Bytes Back(static_cast<std::size_t>(Out));
            // Decrypt returns the plaintext length after the padding is removed.
            ASSERT_EQ(C->Decrypt(Cipher.data(), Back.data(), Out), Len);
            EXPECT_EQ(Bytes(Back.begin(), Back.begin() + Len), Plain);

            ASSERT_EQ(C->Decrypt(Buf.data(), Buf.data(), Out), Len);
            EXPECT_EQ(Buf, Back);
        }
    }
}

TEST(CryptCBC, ChainsFromTheIVAndAcrossBlocks)
{
    // Two equal plaintext blocks give different ciphertext blocks, and the
    // IV changes the first block.
    auto C = BlowfishCBC(pmNone);
    const Bytes Plain = Hex("00112233445566770011223344556677");
    const Bytes Cipher = EncryptAll(*C, Plain);
    // Equal plaintext blocks still give different ciphertext blocks, because the second is chained
    // from the first.
    EXPECT_NE(Bytes(Cipher.begin(), Cipher.begin() + 8), Bytes(Cipher.begin() + 8, Cipher.end()));
    auto Z = BlowfishCBC(pmNone, Bytes(8, 0));
    EXPECT_NE(EncryptAll(*Z, Plain), Cipher);

    // CBC by hand over the raw cipher: C1 = E(P1 ^ IV), C2 = E(P2 ^ C1).
    TBlowFish B;
    B.SetKey(Key12.data(), static_cast<int>(Key12.size()));
    Bytes Block(Plain.begin(), Plain.begin() + 8);
    // XorBlock sets each of the first n Dst bytes to Dst XOR Src.
    XorBlock(Block.data(), IV8.data(), 8);
    B.Encipher(Block.data(), Block.data());
    EXPECT_EQ(Block, Bytes(Cipher.begin(), Cipher.begin() + 8));
    // Block now holds C1, so XOR-ing in P2 gives P2 ^ C1 before encryption.
    XorBlock(Block.data(), Plain.data() + 8, 8);
    B.Encipher(Block.data(), Block.data());
    EXPECT_EQ(Block, Bytes(Cipher.begin() + 8, Cipher.end()));
}

TEST(CryptCBC, IVIsCutOrFilledToTheBlockSize)
{
    const Bytes Plain = Seq(20);
    const Bytes Long = Hex("0102030405060708AABBCCDDEEFF0011");
    const Bytes Short = Hex("01020304");
    const Bytes ShortFilled = Hex("0102030400000000");
    // A 4-byte IV is filled with zero bytes up to 8.
    EXPECT_EQ(EncryptAll(*BlowfishCBC(pmLength, Short), Plain),
        EncryptAll(*BlowfishCBC(pmLength, ShortFilled), Plain));
    // A 16-byte IV is cut to its first 8 bytes.
    EXPECT_EQ(EncryptAll(*BlowfishCBC(pmLength, Long), Plain),
        EncryptAll(*BlowfishCBC(pmLength, Bytes(Long.begin(), Long.begin() + 8)), Plain));
    // An empty IV works like eight zero bytes.
    EXPECT_EQ(EncryptAll(*BlowfishCBC(pmLength, Bytes()), Plain),
        EncryptAll(*BlowfishCBC(pmLength, Bytes(8, 0)), Plain));
}

TEST(CryptCBC, FinalBlockBeforeEncryption)
{
    // Five bytes leave 3 free bytes in the block. Each mode fills them in its own way: pmLength
    // with the count 3, pmBit with 0x80 then zeros, pmZero with zeros and pmSpace with 0x20.
    const Bytes Data = Hex("6162636465");
    struct Case {
        TPadMode Mode;
        const char* Block;
    } const Cases[] = {
        { pmLength, "6162636465030303" },
        { pmBit, "6162636465800000" },
        { pmZero, "6162636465000000" },
        { pmSpace, "6162636465202020" },
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(ModeNames[K.Mode]);
        // With the identity cipher and a zero IV, the output is the padded block itself.
        EXPECT_EQ(EncryptAll(*IdentityCBC(K.Mode), Data), Hex(K.Block));
    }
    // A whole block of data gains a whole block of padding.
    EXPECT_EQ(EncryptAll(*IdentityCBC(pmLength), Bytes()), Bytes(8, 8));
    const Bytes Eight = Seq(8);
    // Eight bytes of data gain a full padding block, making 16.
    const Bytes Sixteen = EncryptAll(*IdentityCBC(pmLength), Eight);
    ASSERT_EQ(Sixteen.size(), 16u);
    // Second block: (8 bytes of 8) XOR the first ciphertext block.
    Bytes Second(8, 8);
    XorBlock(Second.data(), Eight.data(), 8);
    EXPECT_EQ(Bytes(Sixteen.begin() + 8, Sixteen.end()), Second);

    // Blowfish: the empty plaintext is one block that deciphers to nothing.
    auto C = BlowfishCBC(pmLength);
    // Even an empty plaintext gives one 8-byte ciphertext block.
    const Bytes Empty = EncryptAll(*C, Bytes());
    EXPECT_EQ(Empty.size(), 8u);
    Bytes Back(8);
    EXPECT_EQ(C->Decrypt(Empty.data(), Back.data(), 8), 0);
    // Decrypt returns 0 but has still written the deciphered padding block into Dst.
    EXPECT_EQ(Back, Bytes(8, 8));
}

TEST(CryptCBC, PaddingCountOfTheLastDecipheredBlock)
{
    // With the identity cipher and a zero IV, a block deciphers to itself
    // XOR the block before it: after a zero block, to itself.
    struct Case {
        TPadMode Mode;
        const char* Blocks;
        // Worked for pmLength: the length is the data length minus the last byte, so 8 - 8 = 0 and
        // 16 - 2 = 14. pmBit strips zeros and then needs 0x80, so a last byte of 41 or 68, or no
        // 0x80 at all, is an error.
        int Result; // plaintext length; -1: "Crypt Error"
    } const Cases[] = {
        { pmBit, "6162636465800000", 5 },
        { pmBit, "6162636465666780", 7 },
        { pmBit, "8000000000000000", 0 },
        { pmBit, "6162636465664100", -1 },
        { pmBit, "0000000000000000", -1 },
        { pmBit, "6162636465666768", -1 },
        { pmLength, "6162636465666700", 8 },
        { pmLength, "6162636465666708", 0 },
        { pmLength, "00000000000000006162636465666702", 14 },
        { pmLength, "000000000000000061626364656667FF", -239 },
        { pmZero, "6162000000000000", 2 },
        { pmZero, "0000000000000000", 0 },
        { pmZero, "6162636465666768", 8 },
        { pmSpace, "6162202020202020", 2 },
        { pmSpace, "6120202020202000", 8 },
        { pmNone, "6162636465666700", 8 },
    };
    for (const auto& K : Cases) {
        SCOPED_TRACE(std::string(ModeNames[K.Mode]) + " " + K.Blocks);
        // A new object for each case, so one case's failure cannot affect the next.
        auto C = IdentityCBC(K.Mode);
        const Bytes In = Hex(K.Blocks);
        Bytes Out(In.size());
        // The handlers are ordered so that an assertion is told apart from the expected "Crypt
        // Error".
        if (K.Result == -1) {
            try {
                C->Decrypt(In.data(), Out.data(), static_cast<int>(In.size()));
                ADD_FAILURE() << "no error";
            } catch (const EAssertionFailed&) {
                ADD_FAILURE() << "assertion";
            } catch (const Exception& E) {
                EXPECT_EQ(E.Message(), "Crypt Error");
            }
            // Every block was deciphered before the error.
            EXPECT_EQ(Out, In);
        } else {
            EXPECT_EQ(C->Decrypt(In.data(), Out.data(), static_cast<int>(In.size())), K.Result);
        }
    }
}

TEST(CryptCBC, TrailingFillBytesOfTheData)
{
    // 61 62 00 loses its zero byte only under pmZero.
    for (TPadMode Mode : { pmLength, pmBit, pmZero, pmSpace }) {
        SCOPED_TRACE(ModeNames[Mode]);
        auto C = BlowfishCBC(Mode);
        Bytes Buf = EncryptAll(*C, Hex("616200"));
        // The data's own trailing zero looks like fill only to pmZero, so 3 bytes come back as 2.
        EXPECT_EQ(C->Decrypt(Buf.data(), Buf.data(), 8), Mode == pmZero ? 2 : 3);
    }
    // Fill bytes of the data go only as far as the last block reaches.
    auto S = BlowfishCBC(pmSpace);
    Bytes Ten = Seq(10);
    // 10 bytes plus 3 spaces make 13 bytes, padded to 16. Decryption removes the 3 padding spaces
    // and the 3 data spaces, leaving 10.
    Ten.insert(Ten.end(), 3, ' ');
    Bytes Buf = EncryptAll(*S, Ten);
    EXPECT_EQ(S->Decrypt(Buf.data(), Buf.data(), 16), 10);
    // 13 bytes plus 3 spaces make 16 bytes, padded to 24. Only the last block's 8 spaces are
    // removed, because the data spaces sit in the second block, so 16 are left.
    Bytes Thirteen = Seq(13);
    Thirteen.insert(Thirteen.end(), 3, ' ');
    Buf = EncryptAll(*S, Thirteen);
    EXPECT_EQ(S->Decrypt(Buf.data(), Buf.data(), 24), 16);
}

TEST(CryptCBC, BrokenLengthsFailBeforeAnythingIsDone)
{
    const Bytes Src = Seq(16);
    for (TPadMode Mode : AllModes) {
        SCOPED_TRACE(ModeNames[Mode]);
        auto C = BlowfishCBC(Mode);
        Bytes Dst(24, 0xEE);
        const Bytes Untouched = Dst;

        // A length of zero returns 0 and writes nothing.
        EXPECT_EQ(C->Decrypt(Src.data(), Dst.data(), 0), 0);
        EXPECT_EQ(Dst, Untouched);

        // 12, 1 and 7 are not whole blocks, and -8 is a negative multiple of 8. All of them are
        // rejected before any byte of Dst changes.
        for (int Len : { 12, 1, 7, -8 }) {
            try {
                C->Decrypt(Src.data(), Dst.data(), Len);
                ADD_FAILURE() << "Decrypt " << Len;
            } catch (const EAssertionFailed& E) {
                EXPECT_EQ(E.Message(), AssertMessage(315));
            }
            EXPECT_EQ(Dst, Untouched);
        }
        // 12 bytes pad to 16 in every padded mode. Under pmNone the same call is an assertion
        // failure that leaves Dst alone.
        try {
            const int N = C->Encrypt(Src.data(), Dst.data(), 12);
            EXPECT_NE(Mode, pmNone);
            EXPECT_EQ(N, 16);
        } catch (const EAssertionFailed& E) {
            EXPECT_EQ(Mode, pmNone);
            EXPECT_EQ(E.Message(), AssertMessage(323));
            EXPECT_EQ(Dst, Untouched);
        }
        // Restores Dst, because a successful Encrypt has written into it.
        Dst = Untouched;
        // A negative length fails in every mode, pmNone included.
        EXPECT_THROW(C->Encrypt(Src.data(), Dst.data(), -1), EAssertionFailed);
        EXPECT_EQ(Dst, Untouched);
    }
}

TEST(CryptCBC, ObjectStaysUsableAfterCryptError)
{
    auto C = BlowfishCBC(pmBit);
    const Bytes Plain = Seq(11);
    const Bytes Cipher = EncryptAll(*C, Plain);
    Bytes Damaged = Cipher;
    // Only the last byte changes, so the padding check on the final block is what fails.
    Damaged[15] ^= 0x55;
    Bytes Out(16);
    EXPECT_THROW(C->Decrypt(Damaged.data(), Out.data(), 16), Exception);
    // The same object then decrypts the undamaged text, so a Crypt Error leaves no state that
    // spoils the next call.
    ASSERT_EQ(C->Decrypt(Cipher.data(), Out.data(), 16), 11);
    EXPECT_EQ(Bytes(Out.begin(), Out.begin() + 11), Plain);
}

TEST(CryptCBC, OutputSizes)
{
    const int Lens[] = { 0, 1, 7, 8, 9, 16 };
    // Each entry is (Len / 8 + 1) * 8: 0 gives 8, 7 gives 8, 8 gives 16 and 16 gives 24.
    const int Padded[] = { 8, 8, 8, 16, 16, 24 };
    for (TPadMode Mode : AllModes) {
        auto C = IdentityCBC(Mode);
        EXPECT_EQ(C->BlockSize(), 8);
        for (int I = 0; I < 6; ++I)
            EXPECT_EQ(C->OutputSize(Lens[I]), Mode == pmNone ? Lens[I] : Padded[I]) << ModeNames[Mode];
    }
}

TEST(CryptCBC, CipherOwnership)
{
    int Destroyed = 0;
    auto* Kept = new TIdentityCipher(&Destroyed);
    {
        // Ownership false: the cipher is not deleted when C goes away.
        TCryptCBC C("key", Kept, nullptr, 0, pmLength, false);
    }
    EXPECT_EQ(Destroyed, 0);
    {
        // The creator keeps using its cipher, then hands it over.
        TCryptCBC C("key", Kept, nullptr, 0, pmLength, true);
        // The creator can still use the cipher after handing it over, for as long as C lives.
        EXPECT_EQ(Kept->GetBlockSize(), 8);
    }
    // Deleted exactly once, when the owning C was destroyed.
    EXPECT_EQ(Destroyed, 1);
}

TEST(CryptUtils, XorBlock)
{
    Bytes Dst = Hex("0F0F0F0F");
    const Bytes Src = Hex("FF00FF00");
    XorBlock(Dst.data(), Src.data(), 0);
    // Zero and negative counts leave Dst unchanged.
    XorBlock(Dst.data(), Src.data(), -3);
    EXPECT_EQ(Dst, Hex("0F0F0F0F"));
    XorBlock(Dst.data(), Src.data(), 3);
    // Only the first 3 bytes change: 0F^FF = F0, 0F^00 = 0F, 0F^FF = F0, and the fourth byte stays
    // 0F.
    EXPECT_EQ(Dst, Hex("F00FF00F"));
}

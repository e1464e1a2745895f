/*
 * Unit tests for the byte-string helpers of the platform layer: form-style URL encoding, trimming,
 * integer parsing with a fallback value, and the exception a failed assertion raises. Each table
 * test runs its cases in a loop and streams the input into the failure message, so a failing row
 * names itself.
 */
#include "platform/sysutils.h"

#include <gtest/gtest.h>

TEST(HTTPEncode, Cases)
{
    struct Case {
        std::string In, Out;
    } Cases[] = {
        { "", "" },
        { "AZaz09*@._-$!'()", "AZaz09*@._-$!'()" },
        { "a b", "a+b" },
        { "&=+/?%#~", "%26%3D%2B%2F%3F%25%23%7E" },
        { "\x82\xA0", "%82%A0" },
        { std::string("ab\0cd", 5), "ab" },
        { "\x01\xff", "%01%FF" },
        { "http://a.b/c?d=1&e", "http%3A%2F%2Fa.b%2Fc%3Fd%3D1%26e" },
    };
    // The embedded-NUL case shows that encoding stops at the first zero byte even though the
    // std::string holds five bytes. A space becomes '+', and escapes use upper-case hex.
    for (const auto& C : Cases)
        EXPECT_EQ(HTTPEncode(C.In), C.Out) << C.In;
}

TEST(Trim, RemovesEveryByteUpToSpace)
{
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim(" \t\r\n"), "");
    // Every byte up to 0x20 is removed at both ends, control bytes such as 0x01 and 0x1F included.
    EXPECT_EQ(Trim("\x01 a b \x1f"), "a b");
    EXPECT_EQ(Trim("\x81\x40x\x81\x40"), "\x81\x40x\x81\x40"); // full-width space stays
}

TEST(StrToIntDef, Cases)
{
    struct Case {
        std::string In;
        int Out;
    } Cases[] = {
        { "0", 0 },
        { "12", 12 },
        { "-1", -1 },
        { "+7", 7 },
        { " 3", 3 },
        { "3 ", -9 },
        { "", -9 },
        { "a", -9 },
        { "1.5", -9 },
        { "$1F", 31 },
        { "0x10", 16 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", -9 },
        { "99999999999999999999", -9 },
        { "-", -9 },
    };
    // A leading blank is accepted but a trailing one is not. '$' and '0x' select hex, so '$1F'
    // gives 31. Anything outside the 32-bit range, such as 2147483648, gives the default -9.
    for (const auto& C : Cases)
        EXPECT_EQ(StrToIntDef(C.In, -9), C.Out) << C.In;
}

TEST(AssertionFailed, MessageCarriesFileAndLine)
{
    try {
        // Only the part of the path after the last slash reaches the message. FAIL() marks the
        // case if nothing was thrown.
        AssertionFailed("/some/dir/CryptUtils.cpp", 315);
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_STREQ(E.what(), "Assertion failure (CryptUtils.cpp, 315 \x8D\x73)");
    }
}

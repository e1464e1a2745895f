// Text and markup utilities: conversion, trimming, CSV fields, extraction,
// entity decoding, input values and the tag tokenizer.
#include "platform/sysutils.h"
#include "textutil/jconvert.h"
#include "textutil/jstrm.h"
#include "textutil/listfile.h"
#include "textutil/toolstd.h"
#include "textutil/uHtmlParse.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes written as hex pairs separated by blanks: H("82 A0 41").
std::string H(const char* Hex)
{
    std::string R;
    unsigned V;
    int Used;
    // Each pass skips blanks, reads at most two hex digits and records through %n how many
    // characters that took, so "82 A0 41" yields three bytes. The loop ends at the end of the text
    // or at the first character that is not hex.
    while (std::sscanf(Hex, " %2x%n", &V, &Used) == 1) {
        R += static_cast<char>(V);
        Hex += Used;
    }
    return R;
}

std::string Hex(const std::string& S)
{
    std::string R;
    char Buf[4];
    for (const unsigned char C : S) {
        // The first byte is written without a leading blank. Buf must hold a blank, two digits and
        // the closing NUL, which is exactly four bytes.
        std::snprintf(Buf, sizeof Buf, R.empty() ? "%02X" : " %02X", C);
        R += Buf;
    }
    return R;
}

} // namespace

// ---------------------------------------------------------------- jconvert

TEST(EucToSjis, Cases)
{
    struct Case {
        const char *Name, *In, *Out;
    } Cases[] = {
        { "empty", "", "" },
        { "hiragana a", "A4 A2", "82 A0" },
        { "full-width space", "A1 A1", "81 40" },
        { "first kanji of row 0x30", "B0 A1", "88 9F" },
        { "row 0x60", "E0 A1", "E0 9F" },
        { "odd row, cell above 0x5F", "A1 E0", "81 80" },
        { "item page marker", "A5 AA A1 BC A5 AF A5 B7 A5 E7 A5 F3 49 44",
            "83 49 81 5B 83 4E 83 56 83 87 83 93 49 44" },
        { "half-width katakana", "8E B1 8E B2 8E B3", "B1 B2 B3" },
        { "0x80 and 0xFF pass", "80 FF 00 0D 0A 7F", "80 FF 00 0D 0A 7F" },
        { "lead byte consumes ASCII", "A4 41", "82 BF" },
        { "final even lead byte", "61 A4", "61 82 7E" },
        { "final odd lead byte", "61 A5", "61 83 1F" },
        { "final 0x8E", "61 8E", "61 00" },
        { "0x8F is paired like any lead byte", "8F B0 A1 78", "78 4F 81 98" },
        { "ASCII runs around characters",
            "3C 70 3E 61 62 63 64 65 66 67 68 69 A4 A2 6A 6B 6C 6D 6E 6F 70 71 72",
            "3C 70 3E 61 62 63 64 65 66 67 68 69 82 A0 6A 6B 6C 6D 6E 6F 70 71 72" },
        { "lowest and highest lead and trail bytes", "81 80 FE FE", "71 1F EF FC" },
    };
    // Cases follow the byte-by-byte reference further down. A byte of 0x80 or below, or 0xFF, is
    // copied. 0x8E emits only the byte after it. Any other high byte pairs with the next byte
    // whatever it is, so 'A4 41' becomes a pair. A lead byte at the end pairs with 0, which turns
    // a final 0x8E into 00.
    for (const auto& C : Cases)
        EXPECT_EQ(Hex(EucToSjis(H(C.In))), C.Out) << C.Name;
}

TEST(JisToSjis, ExtremesStayWithinOneByte)
{
    // The expected bytes follow the usual JIS-to-Shift_JIS arithmetic. The first byte is (row+1)/2
    // plus 0x70 up to row 0x5E and plus 0xB0 above it, so row 0x5E gives 0x9F and row 0x5F gives
    // 0xE0. The second byte is cell plus 0x7E on even rows, and plus 0x1F on odd rows, or 0x20
    // from cell 0x60 on. Row or cell values of 0x00 and 0x7F still give single bytes, e.g.
    // 0x7E,0x7F gives EF FD.
    EXPECT_EQ(Hex(JisToSjis(0x00, 0x00)), "70 7E");
    EXPECT_EQ(Hex(JisToSjis(0x01, 0x00)), "71 1F");
    EXPECT_EQ(Hex(JisToSjis(0x7F, 0x7F)), "F0 9F");
    EXPECT_EQ(Hex(JisToSjis(0x7E, 0x7F)), "EF FD");
    EXPECT_EQ(Hex(JisToSjis(0x5E, 0x21)), "9F 9F");
    EXPECT_EQ(Hex(JisToSjis(0x5F, 0x60)), "E0 80");
}

// The arithmetic must agree with the standard mapping on every character of
// JIS X 0208; glibc's converter is the reference.
TEST(EucToSjis, MatchesStandardMappingOnEveryJisX0208Character)
{
    iconv_t Cd = iconv_open("SHIFT_JIS", "EUC-JP");
    // iconv_open reports failure as (iconv_t)-1, so no conversion runs without a converter.
    ASSERT_NE(Cd, reinterpret_cast<iconv_t>(-1));
    int Compared = 0;
    for (int Row = 0x21; Row <= 0x7E; ++Row)
        for (int Cell = 0x21; Cell <= 0x7E; ++Cell) {
            // Setting the high bit turns a JIS row and cell from 0x21 to 0x7E into the two bytes
            // of EUC-JP.
            char In[2] = { static_cast<char>(Row | 0x80), static_cast<char>(Cell | 0x80) };
            char Out[8];
            char* InP = In;
            char* OutP = Out;
            std::size_t InLeft = 2, OutLeft = sizeof Out;
            // Calling iconv with null input resets the converter's state, so a rejected pair
            // cannot affect the next one.
            iconv(Cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == static_cast<std::size_t>(-1))
                continue; // not a character of JIS X 0208
            ++Compared;
            const std::string Expected(Out, OutP - Out);
            ASSERT_EQ(Hex(EucToSjis(std::string(In, 2))), Hex(Expected)) << std::hex << Row << " " << Cell;
        }
    iconv_close(Cd);
    // If the converter rejected every pair, the loop would compare nothing and pass, so a minimum
    // count of compared characters is required.
    EXPECT_GT(Compared, 6000);
}

// The fast path (whole words of ASCII, a table of pairs) against the
// conversion written out byte by byte, on random mixtures of ASCII runs and
// high bytes, so every alignment and a lead byte at every position occur.
TEST(EucToSjis, AgreesWithBytewiseConversionOnRandomText)
{
    auto Reference = [](const std::string& S) {
        std::string R;
        for (std::size_t I = 0; I < S.size();) {
            const auto C = static_cast<unsigned char>(S[I]);
            const auto N = I + 1 < S.size() ? static_cast<unsigned char>(S[I + 1]) : 0;
            if (C <= 0x80 || C == 0xFF) {
                R += static_cast<char>(C);
                I += 1;
            } else {
                R += C == 0x8E ? std::string(1, static_cast<char>(N)) : JisToSjis(C & 0x7F, N & 0x7F);
                I += 2;
            }
        }
        return R;
    };
    // The seed is fixed so that a failing round repeats. Lengths of 0 to 47 bytes put lead bytes
    // at every offset.
    std::mt19937 Rng(42);
    for (int Round = 0; Round < 5000; ++Round) {
        std::string S;
        const int Len = static_cast<int>(Rng() % 48);
        const unsigned HighShare = Rng() % 4; // 0: ASCII only, up to 3 in 4 bytes high
        // A byte is high with chance HighShare/4, so a round is anything from pure ASCII up to
        // three high bytes in four. High bytes span 0x80 to 0xFF.
        for (int I = 0; I < Len; ++I)
            S += static_cast<char>(Rng() % 4 < HighShare ? 0x80 + Rng() % 128 : Rng() % 128);
        ASSERT_EQ(Hex(EucToSjis(S)), Hex(Reference(S))) << Hex(S);
    }
}

// ------------------------------------------------------------------- jstrm

TEST(IsTrailByte, Cases)
{
    // Positions are 1-based. The answer depends on the parity of the run of lead-range bytes just
    // before the position: an odd run makes it a trail byte. For example, in '82 A0 82 A0'
    // positions 2 and 4 each follow a run of one.
    const std::string Two = H("82 A0 82 A0");
    EXPECT_FALSE(IsTrailByte(Two, 1));
    EXPECT_TRUE(IsTrailByte(Two, 2));
    EXPECT_FALSE(IsTrailByte(Two, 3));
    EXPECT_TRUE(IsTrailByte(Two, 4));
    // The run of lead bytes before position 3 has length 2.
    EXPECT_FALSE(IsTrailByte(H("81 81 40"), 3));
    EXPECT_TRUE(IsTrailByte(H("61 FC 81"), 3));
    EXPECT_FALSE(IsTrailByte(H("61 E0 FC 81"), 4));
    // Bytes just outside the lead ranges end the run.
    EXPECT_FALSE(IsTrailByte(H("80 41"), 2));
    EXPECT_FALSE(IsTrailByte(H("A0 41"), 2));
    EXPECT_FALSE(IsTrailByte(H("FD 41"), 2));
    // 0x80, 0xA0 and 0xFD end the run while 0x9F does not, so the 'A' after 0x9F is a trail byte.
    EXPECT_TRUE(IsTrailByte(H("9F 41"), 2));
}

TEST(IsTrailByte, OutOfRangeRaisesIllegalIndex)
{
    // Valid positions run from 1 to the length. 0, length+1, negatives and any position in an
    // empty string each throw Exception with 'Illegal Index'.
    for (const auto& [S, Index] : std::vector<std::pair<std::string, int>> {
             { "ab", 0 }, { "ab", 3 }, { "ab", -1 }, { "", 1 }, { "", 0 } }) {
        try {
            IsTrailByte(S, Index);
            ADD_FAILURE() << "no exception for index " << Index << " of " << S.size();
        } catch (const Exception& E) {
            EXPECT_STREQ(E.what(), "Illegal Index");
        }
    }
}

TEST(JTrim, Cases)
{
    struct Case {
        const char *Name, *In, *Out;
    } Cases[] = {
        { "empty", "", "" },
        { "both kinds at both ends", "81 40 20 61 62 63 20 81 40", "61 62 63" },
        { "only ASCII spaces", "20 20", "" },
        { "only full-width spaces", "81 40 81 40", "" },
        { "TAB stays", "61 62 63 09", "61 62 63 09" },
        { "leading TAB stays", "09 20 61", "09 20 61" },
        { "small katakana a stays", "61 83 40", "61 83 40" },
        { "0x20 after a lone lead byte is its trail byte", "81 20", "81 20" },
        { "lone 0x81 kept", "20 81", "81" },
        { "full-width space after double-byte char", "82 A0 81 40", "82 A0" },
        { "trail 0x81 then 0x40 is not a space", "82 81 40", "82 81 40" },
        { "even run of leads before 0x40", "81 81 81 40", "81 81" },
        { "spaces inside stay", "20 61 20 81 40 62 20", "61 20 81 40 62" },
        { "status text with spaces", "20 8D CF 81 40", "8D CF" },
    };
    // Only 0x20 and the pair 81 40 are trimmed, and only where they start a character, so in '81
    // 20' the blank is a trail byte and stays. A TAB is not trimmed, so a leading TAB also shields
    // the blank after it. In '81 81 81 40' the first two bytes pair, which makes the final 81 40 a
    // real full-width space that is removed.
    for (const auto& C : Cases)
        EXPECT_EQ(Hex(JTrim(H(C.In))), C.Out) << C.Name;
}

TEST(JLeft, CutsOnlyBetweenCharacters)
{
    struct Case {
        const char *Name, *In;
        std::size_t Max;
        const char* Out;
    } Cases[] = {
        { "short enough", "61 82 A0", 3, "61 82 A0" },
        { "single bytes", "61 62 63", 2, "61 62" },
        { "ends between two characters", "82 A0 82 A0", 2, "82 A0" },
        { "would split a character", "61 82 A0", 2, "61" },
        { "trail byte in the lead range", "81 81 81 81", 3, "81 81" },
        { "0x40 trail of a full-width space", "61 81 40 62", 2, "61" },
        { "half-width katakana is one byte", "B1 B2 B3", 2, "B1 B2" },
        { "zero", "61", 0, "" },
    };
    // JLeft keeps at most Max bytes and steps back one byte when the cut would fall between a lead
    // and its trail. In '81 81 81 81' with Max 3 the third byte leads the second pair, so two
    // bytes remain. Bytes outside the lead ranges, such as 0xB1, count as whole characters.
    for (const auto& C : Cases)
        EXPECT_EQ(Hex(JLeft(H(C.In), C.Max)), C.Out) << C.Name;
    // A long title of double-byte characters after one ASCII byte.
    const std::string Long = "x" + std::string(1u << 20, '\x82');
    // After the single 'x', pairs start at even positions, so byte 1024 is a lead whose trail is
    // byte 1025. The cut falls back to 1023, which is one plus 511 pairs.
    EXPECT_EQ(JLeft(Long, 1024).size(), 1023u);
}

// ---------------------------------------------------------------- CsvField

TEST(CsvField, Cases)
{
    struct Case {
        std::string Line;
        int Field;
        std::string Out;
    } Cases[] = {
        { R"("abc","def")", 1, "abc" },
        { R"("abc","def")", 2, "def" },
        { R"("abc","def")", 3, "" },
        { "abc,def", 1, "abc" },
        { "abc,def", 2, "def" },
        { R"("a,b",c)", 1, "a,b" },
        { R"("a,b",c)", 2, "c" },
        { "a,,b", 2, "" },
        { "a,,b", 3, "b" },
        { R"("a""b")", 1, R"(a"b)" },
        { R"(a""b)", 1, R"(a"b)" },
        { R"("","")", 1, "" },
        { R"("","")", 2, "" },
        { R"("")", 1, "" },
        { R"("a""","b")", 1, R"(a")" },
        { R"("a""","b")", 2, "b" },
        { R"("a""")", 1, R"(a")" },
        { R"(x"abc",d)", 1, "abc" },
        { R"(x"abc",d)", 2, "d" },
        { R"("abc"x,d)", 1, "abc" },
        { R"("abc"x,d)", 2, "d" },
        { R"("a"b"c",d)", 1, "a" },
        { R"("a"b"c",d)", 2, "d" },
        { R"(" a b ")", 1, "a b" },
        { "\t\"a\"", 1, "a" },
        { R"("abc)", 1, "abc" },
        { R"("a,b)", 1, "a,b" },
        { R"("a,b)", 2, "" },
        { R"("x",)", 1, "x" },
        { R"("x",)", 2, "" },
        { "", 1, "" },
        { "a,b", 0, "" },
        { "a,b", -1, "" },
        { " a , b ", 2, "b" },
        { "\"\x82\xA0\",\"\x83\x40\"", 2, "\x83\x40" },
    };
    // Fields are numbered from 1, and 0, negatives and numbers past the last field give an empty
    // string. A quoted field ends at its closing quote, and a doubled quote inside stands for one
    // quote. Text before the opening quote or after the closing quote, up to the comma, is
    // dropped. An unclosed quote runs to the line's end, commas included. Results are trimmed,
    // blanks inside quotes too, and an unquoted field also turns a doubled quote into one.
    for (const auto& C : Cases)
        EXPECT_EQ(CsvField(C.Line, C.Field), C.Out) << C.Line << " field " << C.Field;
}

namespace {

// A value within the limit the list file keeps: no CR or LF, and every quote
// between two characters that are neither a comma nor a quote (or last).
std::string RandomValue(std::mt19937& Rng)
{
    // Fragments mix ASCII, a comma, a TAB, a NUL byte and double-byte pairs. Some pairs have a
    // trail byte in the ASCII range (0x40, 0x5C), so both the writer's escaping and the reader's
    // splitting meet them.
    static const std::vector<std::string> Fragments = {
        "a",
        "Z",
        "0",
        " ",
        ",",
        "\t",
        "/",
        ":",
        "'",
        "<",
        "=",
        std::string(1, '\0'),
        "\x7F",
        "\x82\xA0",
        "\x81\x40",
        "\x83\x40",
        "\x8D\xCF",
        "\xE0\x9F",
        "\x81\x5C",
        "\xB1",
    };
    // Up to 12 steps each add either a quote (chance 0.2, when allowed) or one fragment. A length
    // of 0 gives an empty value.
    std::uniform_int_distribution<int> Length(0, 12);
    std::uniform_int_distribution<std::size_t> Pick(0, Fragments.size() - 1);
    std::bernoulli_distribution Quote(0.2);
    const int N = Length(Rng);
    std::string V;
    bool LastWasQuote = false;
    for (int I = 0; I < N; ++I) {
        // A quote never opens a value and never follows a comma or another quote.
        const bool QuoteAllowed = !V.empty() && V.back() != ',' && V.back() != '"';
        if (QuoteAllowed && Quote(Rng)) {
            V += '"';
            LastWasQuote = true;
            continue;
        }
        std::string P = Fragments[Pick(Rng)];
        // A comma right after a quote is swapped for 'b', so no quote is ever followed by a comma.
        if (LastWasQuote && P == ",")
            P = "b";
        V += P;
        LastWasQuote = false;
    }
    return V;
}

} // namespace

TEST(CsvField, WrittenRowsReadBackValueForValue)
{
    std::mt19937 Rng(20240611);
    for (int Row = 0; Row < 20000; ++Row) {
        // Each row has six values, which matches the check of fields 1 to 6 and of an empty field
        // 7 below.
        TListRow Values;
        for (std::string& V : Values)
            V = RandomValue(Rng);
        const std::string Line = ListLine(Values);
        // The expectation is the trimmed value, because CsvField trims every field. The empty
        // seventh field shows that ListLine writes exactly six.
        for (int I = 0; I < 6; ++I)
            ASSERT_EQ(CsvField(Line, I + 1), Trim(Values[static_cast<std::size_t>(I)]))
                << "line " << Line << " field " << I + 1;
        ASSERT_EQ(CsvField(Line, 7), "");
    }
}

TEST(CsvField, ReservationRowReadsBack)
{
    // The values contain an embedded quoted word and a comma inside the URL but no blanks at
    // either end, so they must read back unchanged without Trim.
    const TListRow Values = {
        "\x83\x4A\x83\x81\x83\x89 \"Pro\" 50mm",
        "2024/06/11",
        "21:30:05",
        "12000",
        "\x8D\xCF",
        "http://page.example/jp/auction/x123?a=1,2",
    };
    const std::string Line = ListLine(Values);
    for (int I = 0; I < 6; ++I)
        EXPECT_EQ(CsvField(Line, I + 1), Values[static_cast<std::size_t>(I)]);
}

// -------------------------------------------------------------- ReplaceAll

TEST(ReplaceAll, Cases)
{
    struct Case {
        std::string S, Find, Repl, Out;
    } Cases[] = {
        { "aaa", "aa", "b", "ba" },
        { "a\"b", "\"", "\"\"", "a\"\"b" },
        { "abab", "ab", "", "" },
        { "ABC", "b", "x", "ABC" },
        { "abc", "", "x", "abc" },
        { "", "a", "b", "" },
        { "xaxa", "a", "aa", "xaaxaa" },
        { "abc", "abcd", "x", "abc" },
        { std::string("a\0b", 3), std::string("\0", 1), "-", "a-b" },
    };
    // Matches are taken left to right without overlap, so 'aaa' with 'aa' gives 'ba'. Inserted
    // text is not searched again, so replacing 'a' with 'aa' terminates. An empty Find changes
    // nothing. Matching is case-sensitive and treats NUL bytes as ordinary characters.
    for (const auto& C : Cases)
        EXPECT_EQ(ReplaceAll(C.S, C.Find, C.Repl), C.Out) << C.S << " / " << C.Find;
}

// ------------------------------------------------ ExtractAfter, ExtractBetween

TEST(ExtractAfter, Cases)
{
    struct Case {
        std::string Text, Marker, S1, S2, S3, Out;
    } Cases[] = {
        { R"(<a href="x.cgi?a=1">)", R"(href=")", "\"", "", "", "x.cgi?a=1" },
        { R"(<a href="x.cgi?a=1">)", "nothere", "\"", "", "", "" },
        { R"(<a href="x.cgi?a=1">)", R"(1">)", "\"", "", "", "" },
        { "abc=12 34>", "abc=", " ", ">", "", "12" },
        { "abc=12 34>", "abc=", "34", "", "", "12 34>" },
        { "abc=12 34>", "abc=", "", "", ">", "12 34" },
        { "k=v;w", "k=", "x", "y", "z", "v;w" },
        { "k=v", "", "", "", "", "" },
        { "a=1 a=2", "a=", " ", "", "", "1" },
    };
    // The value starts after the first occurrence of Marker and ends before a stop text that
    // occurs, so ' ' cuts '12 34>' to '12'. Empty stop texts are skipped, and if none occurs the
    // rest of the text is returned. A missing or empty Marker, or one with nothing after it, gives
    // an empty string. The two-character stop '34' does not end '12 34>'.
    for (const auto& C : Cases)
        EXPECT_EQ(ExtractAfter(C.Text, C.Marker, C.S1, C.S2, C.S3), C.Out) << C.Text << " / " << C.Marker;
}

TEST(ExtractBetween, Cases)
{
    struct Case {
        std::string Text, Start, End, Out;
    } Cases[] = {
        { "<title>Item X - Shop</title>", "<title>", " - Shop", "Item X" },
        { "<title>Item X</title>", "<title>", " - Shop", "" },
        { "<title>Item X</title>", "<title>", "", "" },
        { "<head>Item X - Shop", "<title>", " - Shop", "" },
        { " - Shop<title>Item - Shop", "<title>", " - Shop", "Item" },
        { "<title><title>", "<title>", "<title>", "" },
        { "abc", "", "c", "" },
    };
    // End is searched only after Start, so an earlier ' - Shop' is ignored. A missing or empty
    // Start or End gives an empty string. When Start and End are equal, the second '<title>' ends
    // an empty value.
    for (const auto& C : Cases)
        EXPECT_EQ(ExtractBetween(C.Text, C.Start, C.End), C.Out) << C.Text;
}

// -------------------------------------------------------------- HtmlDecode

TEST(HtmlDecode, Cases)
{
    struct Case {
        std::string In, Out;
    } Cases[] = {
        { "&lt;b&gt; &amp; &quot;x&quot;", "<b> & \"x\"" },
        { "&apos;&Aring;&aring;", "'A*a*" },
        { "a&nbsp;b", "ab" },
        { "&LT;", "&LT;" },
        { "&#34;", "&#34;" },
        { "&amp;quot;", "\"" },
        { "&amp;nbsp;", "" },
        { "&amp;gt;", "&gt;" },
        { "&amp;lt;", "&lt;" },
        { "&amp;amp;", "&amp;" },
        { "&lt", "&lt" },
    };
    // Entity names match case-sensitively. '&#34;', '&LT;' and an entity without its semicolon
    // stay as written, and '&nbsp;' is dropped. The '&amp;' cases show an order: the '&' it yields
    // can form a new '&quot;' or '&nbsp;' that is decoded too, but never a new '&gt;', '&lt;' or
    // '&amp;'.
    for (const auto& C : Cases)
        EXPECT_EQ(HtmlDecode(C.In), C.Out) << C.In;
}

// ----------------------------------------------------------- GetInputValue

TEST(GetInputValue, Cases)
{
    const std::string Name = R"(name="ItemID")";
    auto Tag = [&](const std::string& Rest) {
        // Markup surrounds each built input tag, so the tag's bounds must be found by searching
        // around the name.
        return R"(<p>x</p><input type="hidden" )" + Name + " " + Rest + "><br>";
    };
    struct Case {
        const char* What;
        std::string Page, Out;
    } Cases[] = {
        { "quoted", R"(<input type="hidden" name="ItemID" value="x123">)", "x123" },
        { "upper case first", Tag(R"(VALUE=X1 value="x2")"), "X1" },
        { "upper case quoted", Tag(R"(VALUE="X 1")"), "X 1" },
        { "quoted form found after an unquoted one", Tag(R"(VALUE=a VALUE="b c")"), "b c" },
        { "unquoted ends at a blank", Tag("value=abc def"), "abc" },
        { "unquoted ends at the tag's end", R"(<input name="ItemID" value=abc>)", "abc" },
        { "single quotes are not quote marks", Tag("value='a b'"), "'a" },
        { "mixed case", Tag(R"(Value="x")"), "" },
        { "blanks around the equals sign", Tag(R"(value = "x")"), "" },
        { "decoded", Tag(R"(value="a&amp;b")"), "a&b" },
        { "empty value", Tag(R"(value="")"), "" },
        { "no value", Tag(R"(size="3")"), "" },
        { "value before the name", R"(<input value="v1" name="ItemID">)", "v1" },
        { "first tag holding the name", R"(<input name="ItemID" value="1"><input name="ItemID" value="2">)",
            "1" },
        { "value of another tag is not taken", R"(<input value="no"><input name="ItemID">)", "" },
        { "no tag opener before the name", R"(name="ItemID" value="z">)", "z" },
        { "no tag end after the name", R"(<input name="ItemID" value="open)", "open" },
        { "name does not occur", R"(<input name="Other" value="1">)", "" },
    };
    // Upper-case VALUE is tried before lower-case value, and within one case the quoted form wins.
    // 'Value' and blanks around '=' are not recognized. An unquoted value ends at a blank or '>',
    // single quotes are ordinary characters, and entities are decoded. The tag spans from the last
    // '<' before the name to the first '>' after it, or to the page's start or end. Only the first
    // occurrence of the name counts.
    for (const auto& C : Cases)
        EXPECT_EQ(GetInputValue(C.Page, Name), C.Out) << C.What;
    // An empty name gives an empty result even though the page holds a value.
    EXPECT_EQ(GetInputValue(R"(<input name="a" value="1">)", ""), "");
    // A name text that holds a ">" ends the tag inside the name text.
    EXPECT_EQ(GetInputValue(R"(<a value="1"><b value="2">)", R"(="1"><b)"), "1");
}

// ------------------------------------------------------------- THtmlParse

namespace {

// Every token of a text, one line each: "T name|attr|attr", "X line|line".
std::vector<std::string> Tokens(const std::string& Text)
{
    THtmlParse P;
    P.SetText(Text);
    std::vector<std::string> Out;
    std::string Tag;
    std::vector<std::string> Attrs;
    // On ptEnd the parser must have cleared both outputs, and a text token must leave Tag empty.
    for (;;) {
        const TParseToken T = P.NextToken(Tag, Attrs);
        if (T == ptEnd) {
            EXPECT_TRUE(Tag.empty());
            EXPECT_TRUE(Attrs.empty());
            break;
        }
        std::string Line = T == ptTag ? "T " + Tag : "X";
        if (T == ptText) {
            EXPECT_TRUE(Tag.empty());
        }
        for (std::size_t I = 0; I < Attrs.size(); ++I)
            Line += (T == ptText && I == 0 ? " " : "|") + Attrs[I];
        Out.push_back(Line);
        // A parser that never advanced would loop forever. More tokens than one per byte plus one
        // cannot be correct, so the loop stops with a failure instead.
        if (Out.size() > Text.size() + 1) {
            ADD_FAILURE() << "more tokens than bytes";
            break;
        }
    }
    return Out;
}

} // namespace

TEST(THtmlParse, Cases)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string Text;
        V Out;
    } Cases[] = {
        { "", {} },
        { " \t\r\n ", {} },
        { R"(<input type="text" name="login">)", { R"(T input|type="text"|name="login")" } },
        { "</a>", { "T /a" } },
        { "<>", { "T " } },
        { "<INPUT disabled>", { "T INPUT|disabled=disabled" } },
        { "<a href = x>", { "T a|href=x" } },
        { "<a title='x y'>", { "T a|title='x y'" } },
        { R"(<a t='say "hi"' u="it's">)", { R"(T a|t='say "hi"'|u="it's")" } },
        { "<a title='x>y'>z<b>", { "T a|title='x", "X y'>z", "T b" } },
        { "<a b==c>", { "T a|b=|=c" } },
        { "<a =x>", { "T a|=x" } },
        { "<!-- a > b --><p>", { "T !--|a=a", "X b -->", "T p" } },
        { "  hello\r\nworld<p>", { "X hello|world", "T p" } },
        { "a\rb\nc\r\n\nd \r\n<p>", { "X a|b|c||d ", "T p" } },
        { "x<br/>y", { "X x", "T br/", "X y" } },
        { "<input name='x", { "T input|name='x" } },
        { "<input", { "T input" } },
        { "<", { "T " } },
        { "< a>", { "T |a=a" } },
        { "<a\tb\r\nc=\"1 2\"\n>", { "T a|b=b|c=\"1 2\"" } },
        { "<a x=>", { "T a|x=" } },
        { "<a x=\"unclosed>text", { "T a|x=\"unclosed", "X text" } },
        { std::string("<a b=1\0c>d", 10), { "T a|b=1" } },
        { std::string("ab\0<p>", 6), { "X ab" } },
        { std::string("\0<p>", 4), {} },
        { "\x83\x5E\x83\x43<b>\x8C\xBE", { "X \x83\x5E\x83\x43", "T b", "X \x8C\xBE" } },
    };
    // Blank-only text yields no token. Leading blanks of text are dropped and trailing ones kept.
    // CR, LF and CRLF each end a line, so '\r\n\n' leaves an empty line. An attribute without '='
    // repeats its name as value, and blanks around '=' vanish. Quotes stay in the value and keep
    // blanks together, yet a '>' inside single quotes still ends the tag. A NUL byte ends the
    // text, and a tag cut off at the end still yields its token. Comments are not treated
    // specially.
    for (const auto& C : Cases)
        EXPECT_EQ(Tokens(C.Text), C.Out) << C.Text;
}

TEST(THtmlParse, StateAndLifecycle)
{
    THtmlParse P;
    // The stale contents show that NextToken clears both outputs rather than appending to them.
    std::string Tag = "stale";
    std::vector<std::string> Attrs = { "stale" };
    // Before any text: the end.
    EXPECT_EQ(P.NextToken(Tag, Attrs), ptEnd);
    EXPECT_TRUE(Tag.empty());
    EXPECT_TRUE(Attrs.empty());

    // The parser keeps its own copy of the text.
    {
        std::string Text = "<a x=1><b>";
        P.SetText(Text);
        Text.assign(Text.size(), '?');
    }
    ASSERT_EQ(P.NextToken(Tag, Attrs), ptTag);
    EXPECT_EQ(Tag, "a");
    EXPECT_EQ(Attrs, std::vector<std::string> { "x=1" });
    // Lines of an earlier token never remain.
    ASSERT_EQ(P.NextToken(Tag, Attrs), ptTag);
    EXPECT_EQ(Tag, "b");
    EXPECT_TRUE(Attrs.empty());
    EXPECT_EQ(P.NextToken(Tag, Attrs), ptEnd);
    // ptEnd repeats on further calls.
    EXPECT_EQ(P.NextToken(Tag, Attrs), ptEnd);

    // SetText starts over, also in the middle of a text.
    P.SetText("<c><d>");
    ASSERT_EQ(P.NextToken(Tag, Attrs), ptTag);
    // This call discards the pending '<d>' entirely. The plain text then comes back as one line in
    // Attrs.
    P.SetText("text");
    ASSERT_EQ(P.NextToken(Tag, Attrs), ptText);
    EXPECT_EQ(Attrs, std::vector<std::string> { "text" });
}

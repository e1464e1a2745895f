// Japanese text conversion: JIS X 0208 and EUC-JP to Shift_JIS.
//
// The auction site sends its pages in EUC-JP; every text inside the tool is
// Shift_JIS (code page 932). EucToSjis makes the page text that every marker
// search runs on. Both routines keep no state and never fail.
#pragma once

#include <string>

// The JIS X 0208 row J1 and cell J2 (0x21-0x7E in valid text; any value
// 0x00-0x7F is accepted) as the two bytes of their Shift_JIS code:
//   first byte  ((J1 + 1) >> 1) + 0x70 when J1 < 0x5F, else + 0xB0;
//   second byte J2 + 0x7E when J1 is even, otherwise J2 + 0x1F when
//               J2 <= 0x5F, else J2 + 0x20.
// Always exactly two bytes.
std::string JisToSjis(unsigned char J1, unsigned char J2);

// EUC-JP to Shift_JIS in one pass, any byte string accepted:
//   - 0x00-0x80 and 0xFF are copied unchanged;
//   - 0x8E and the byte after it give that byte (half-width katakana);
//   - any other byte C (0x81-0x8D, 0x8F-0xFE) and the byte N after it,
//     whatever N is, give JisToSjis(C & 0x7F, N & 0x7F); the JIS X 0212
//     prefix 0x8F is no exception and is paired like any other byte;
//   - a pair started by the last byte takes 0x00 as its second byte.
// Bytes are never reordered and nothing is replaced by a substitute.
std::string EucToSjis(const std::string& S);

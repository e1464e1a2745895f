// Double-byte aware helpers for Shift_JIS byte strings.
//
// Lead bytes are those of code page 932: 0x81-0x9F and 0xE0-0xFC. A trail
// byte may itself lie in those ranges, so whether a byte is a trail byte can
// only be told from the bytes before it. Positions are 1-based.
#pragma once

#include <cstddef>
#include <string>

// True when the byte at Index is the trail byte of a double-byte character:
// the run of lead bytes directly before Index has odd length. The byte at
// Index itself is not examined; position 1 is never a trail byte.
// Raises Exception "Illegal Index" when Index is outside 1..S.size().
bool IsTrailByte(const std::string& S, int Index);

// S without leading and trailing ASCII spaces (0x20) and full-width spaces
// (0x81 0x40). Double-byte characters are kept whole: a trailing 0x40 or 0x20
// that is the trail byte of another character stays. TAB, CR, LF and other
// control bytes stay too. Never raises.
std::string JTrim(const std::string& S);

// The longest start of S of at most MaxBytes bytes that ends on a character
// boundary: a double-byte character that the limit would split is left out
// whole. A lead byte at the very end of S counts as a character of its own.
std::string JLeft(const std::string& S, std::size_t MaxBytes);

// Double-byte aware helpers for Shift_JIS byte strings.
#pragma once

#include <string>

// Raises Exception "Illegal Index" when Index is out of range.
bool IsTrailByte(const std::string& S, int Index);
std::string JTrim(const std::string& S);

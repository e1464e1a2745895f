// Japanese text conversion: JIS and EUC-JP to Shift_JIS.
#pragma once

#include <string>

std::string JisToSjis(unsigned char J1, unsigned char J2);
std::string EucToSjis(const std::string& S);

// The Blowfish block cipher.
#pragma once

#include "cipher/CryptUtils.h"

class TBlowFish : public TCipher {
public:
};

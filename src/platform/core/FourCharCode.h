#pragma once

#include <cstdint>

namespace wf {

// Four ASCII characters in one integer, the first in the most significant byte.
using FourCharCode = uint32_t;

constexpr FourCharCode fourCC(const char (&s)[5]) {
    return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16) |
           (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
}

static_assert(fourCC("Dbit") == 0x44626974);

} // namespace wf

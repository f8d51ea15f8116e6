/*
 * Turns a port name into a one-byte number with a skipping loop followed by a reading loop.
 */
#include "address/address_forms.h"

namespace {

bool SrvcIsDigit(CHAR character) {
    return character >= '0' && character <= '9';
}

}  // namespace

BYTE SrvcPortNumber(const CHAR* name, size_t length) {
    size_t at = 0;
    while (at < length && !SrvcIsDigit(name[at])) {
        ++at;
    }
    uint32_t number = 0;  // wraps modulo 2^32, as the number is defined to
    for (; at < length && SrvcIsDigit(name[at]); ++at) {
        number = number * 10u + static_cast<uint32_t>(name[at] - '0');
    }
    // For "LPT300" this gives 44, as 300 - 256 = 44.
    return static_cast<BYTE>(number & 0xFFu);
}

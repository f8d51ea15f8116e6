// The byte substitutions of the scrambled form, through the published table pair.
#include <string.h>

#include "profile/scrambled_profile.h"
#include "vkbscramble.h"

namespace {

// Zero-fills the first count bytes of destination; true when there is a source to convert.
bool PrepareDestination(char* destination, const char* source, int32_t count) {
    if (count <= 0) {
        return false;
    }
    memset(destination, 0, static_cast<size_t>(count));
    return source != nullptr;
}

char* SubstituteText(const unsigned char* table, char* destination, const char* source,
                     int32_t count) {
    if (!PrepareDestination(destination, source, count)) {
        return destination;
    }
    for (int32_t index = 0; index < count; ++index) {
        unsigned char byte = static_cast<unsigned char>(source[index]);
        if (byte == 0) {
            break;  // the destination is zero here already
        }
        destination[index] = static_cast<char>(table[byte]);
    }
    return destination;
}

}  // namespace

char* SrvcScrambleText(char* destination, const char* source, int32_t count) {
    return SubstituteText(ScrambleTable.forward, destination, source, count);
}

char* SrvcUnscrambleText(char* destination, const char* source, int32_t count) {
    return SubstituteText(ScrambleTable.inverse, destination, source, count);
}

char* SrvcUnscrambleBlock(char* destination, const char* source, int32_t count) {
    if (!PrepareDestination(destination, source, count)) {
        return destination;
    }
    for (int32_t index = 0; index < count; ++index) {
        destination[index] =
            static_cast<char>(ScrambleTable.inverse[static_cast<unsigned char>(source[index])]);
    }
    return destination;
}

// Building scrambled profile texts for tests, through the published table pair.
#pragma once

#include <string>
#include <string_view>

#include "vkbscramble.h"

inline std::string Scrambled(std::string_view plain) {
    std::string stored(plain);
    for (char& c : stored) {
        c = static_cast<char>(ScrambleTable.forward[static_cast<unsigned char>(c)]);
    }
    return stored;
}

// One section's header line, all scrambled.
inline std::string ScrambledSection(std::string_view section) {
    return std::string("[").append(Scrambled(section)).append("]\n");
}

// One key line, all scrambled.
inline std::string ScrambledEntry(std::string_view key, std::string_view value) {
    return Scrambled(key) + "=" + Scrambled(value) + "\n";
}

// The marker entry that makes a file scrambled.
inline std::string ScrambledMarker() {
    return ScrambledSection(SRVC_SCRAMBLE_MARKER_SECTION) +
           ScrambledEntry(SRVC_SCRAMBLE_MARKER_KEY, SRVC_SCRAMBLE_MARKER_VALUE);
}

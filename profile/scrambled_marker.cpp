// SrvcIsScrambledProfile: the marker entry of the scrambled form, and its answers remembered
// by version of the file.
#include <string.h>

#include <atomic>

#include "profile/scrambled_profile.h"

// The marker's stored texts are the published header's (vkbscramble.h), the very texts a
// producer writes; a test holds them to the scrambled forms of the plain ones.
int SrvcIsScrambledProfile(LPCSTR file) {
    char value[SRVC_SCRAMBLE_NAME_SIZE] = {};
    // A missing file, section or key places the sentinel, which never equals the marker.
    GetPrivateProfileStringA(SRVC_SCRAMBLE_MARKER_SECTION_STORED, SRVC_SCRAMBLE_MARKER_KEY_STORED,
                             SRVC_SCRAMBLE_SENTINEL, value, sizeof(value), file);
    return strcmp(value, SRVC_SCRAMBLE_MARKER_VALUE_STORED) == 0 ? 1 : 0;
}

namespace {

// Answers by version: the version's number shifted up by one with the answer in the low bit,
// 0 for none. One word each, so that a reader sees a whole answer (its own version's or
// another's) without a lock; threads reading other files at once overwrite one another's
// slots at worst, and then ask again.
constexpr uint64_t kRememberedVersions = 16;
std::atomic<uint64_t> Remembered[kRememberedVersions];

}  // namespace

int SrvcIsScrambledVersion(LPCSTR file, uint64_t version) {
    if (version == 0 || version >> 63 != 0) {
        return SrvcIsScrambledProfile(file);
    }
    std::atomic<uint64_t>& slot = Remembered[version % kRememberedVersions];
    const uint64_t remembered = slot.load(std::memory_order_relaxed);
    if (remembered >> 1 == version) {
        return static_cast<int>(remembered & 1);
    }
    const int answer = SrvcIsScrambledProfile(file);
    slot.store(version << 1 | static_cast<uint64_t>(answer), std::memory_order_relaxed);
    return answer;
}

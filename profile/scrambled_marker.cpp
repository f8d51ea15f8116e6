// SrvcIsScrambledProfile: the marker entry of the scrambled form.
#include <string.h>

#include "profile/scrambled_profile.h"

namespace {

// The scrambled forms of the marker's three texts, each in a zero-filled name buffer. They
// depend on the constant tables only, so they are made once.
struct ScrambledMarker {
    char section[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char key[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char value[SRVC_SCRAMBLE_NAME_SIZE] = {};

    ScrambledMarker() {
        static constexpr char kSection[] = SRVC_SCRAMBLE_MARKER_SECTION;
        static constexpr char kKey[] = SRVC_SCRAMBLE_MARKER_KEY;
        static constexpr char kValue[] = SRVC_SCRAMBLE_MARKER_VALUE;
        SrvcScrambleText(section, kSection, sizeof(kSection) - 1);
        SrvcScrambleText(key, kKey, sizeof(kKey) - 1);
        SrvcScrambleText(value, kValue, sizeof(kValue) - 1);
    }
};

}  // namespace

int SrvcIsScrambledProfile(LPCSTR file) {
    static const ScrambledMarker marker;
    char value[SRVC_SCRAMBLE_NAME_SIZE] = {};
    // A missing file, section or key places the sentinel, which never equals the marker.
    GetPrivateProfileStringA(marker.section, marker.key, SRVC_SCRAMBLE_SENTINEL, value,
                             sizeof(value), file);
    return strcmp(value, marker.value) == 0 ? 1 : 0;
}

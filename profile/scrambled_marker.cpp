// SrvcIsScrambledProfile: the marker entry of the scrambled form.
#include <string.h>

#include "profile/scrambled_profile.h"

int SrvcIsScrambledProfile(LPCSTR file) {
    static constexpr char kSection[] = SRVC_SCRAMBLE_MARKER_SECTION;
    static constexpr char kKey[] = SRVC_SCRAMBLE_MARKER_KEY;
    static constexpr char kValue[] = SRVC_SCRAMBLE_MARKER_VALUE;
    char section[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char key[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char marker[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char value[SRVC_SCRAMBLE_NAME_SIZE] = {};
    SrvcScrambleText(section, kSection, sizeof(kSection) - 1);
    SrvcScrambleText(key, kKey, sizeof(kKey) - 1);
    SrvcScrambleText(marker, kValue, sizeof(kValue) - 1);
    // A missing file, section or key places the sentinel, which never equals the marker.
    GetPrivateProfileStringA(section, key, SRVC_SCRAMBLE_SENTINEL, value, sizeof(value), file);
    return strcmp(value, marker) == 0 ? 1 : 0;
}

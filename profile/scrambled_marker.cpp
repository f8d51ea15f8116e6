// SrvcIsScrambledProfile: the marker entry of the scrambled form.
#include <string.h>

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

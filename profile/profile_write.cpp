// The profile writes (ordinals 351, 352, 430, 431). Every write stores plain text, whatever
// form the file is in. The default-profile writes test nothing and leave the attributes
// alone, so a read-only default profile makes them fail; the private writes refuse a null
// or empty section, key or file before touching anything, then clear the read-only bit.
#include <stdio.h>

#include "core/library_state.h"
#include "profile/profile_helpers.h"
#include "vkbcore.h"

namespace {

// "%d" of any 32-bit value: at most 11 characters. Both integer writes format with the
// standard print, whose text for "%d" is the platform's wsprintfA's.
constexpr int kIntegerTextSize = 64;

}  // namespace

BOOL SRVC_CALL AuSrvcWriteProfileInt(LPCSTR section, LPCSTR key, INT value) {
    char text[kIntegerTextSize];
    snprintf(text, sizeof(text), "%d", value);
    return WritePrivateProfileStringA(section, key, text, ProfilePath);
}

BOOL SRVC_CALL AuSrvcWriteProfileString(LPCSTR section, LPCSTR key, LPCSTR text) {
    return WritePrivateProfileStringA(section, key, text, ProfilePath);
}

BOOL SRVC_CALL AuSrvcWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text,
                                               LPCSTR file) {
    if (!SrvcIsGivenText(section) || !SrvcIsGivenText(key) || !SrvcIsGivenText(file)) {
        return FALSE;
    }
    SrvcClearReadOnly(file);
    return WritePrivateProfileStringA(section, key, text, file);
}

BOOL SRVC_CALL AuSrvcWritePrivateProfileInt(LPCSTR section, LPCSTR key, INT value, LPCSTR file) {
    char text[kIntegerTextSize];
    snprintf(text, sizeof(text), "%d", value);
    return AuSrvcWritePrivateProfileString(section, key, text, file);
}

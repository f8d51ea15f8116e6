// SrvcClearReadOnly: making a private profile writable before a private write.
#include "profile/profile_helpers.h"

void SrvcClearReadOnly(LPCSTR file) {
    if (!SrvcIsGivenText(file)) {
        return;
    }
    DWORD attributes = GetFileAttributesA(file);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (writable != attributes) {
        SetFileAttributesA(file, writable);
    }
}

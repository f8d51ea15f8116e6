// AuSrvcPrivateIntializeProfile (ordinal 364; the name is spelled so): a private profile's
// path beside the default profile.
#include <string.h>

#include "core/library_state.h"
#include "profile/profile_helpers.h"
#include "vkbcore.h"

// The caller's buffer (its size is not passed) gets the directory of ProfilePath, separator
// included, followed by the file name as given; with no separator in ProfilePath (the bare
// name before start-up) the file name alone. At most SRVC_PROFILE_PATH_SIZE bytes are
// written, always terminated; a path that would not fit is not cut into the name of another
// file but left empty, which the private reads treat as a missing file and the private
// writes refuse. The third argument is never read. Always 1.
DWORD SRVC_CALL AuSrvcPrivateIntializeProfile(LPCSTR fileName, LPSTR pathBuffer, UINT_PTR) {
    if (pathBuffer == nullptr) {
        return 1;
    }
    const char* name = fileName ? fileName : "";
    const size_t current = strnlen(ProfilePath, SRVC_PROFILE_PATH_SIZE - 1);
    size_t directory = current;
    while (directory > 0 && ProfilePath[directory - 1] != VKB_PATH_SEPARATOR) {
        --directory;
    }
    const size_t nameLength = strnlen(name, SRVC_PROFILE_PATH_SIZE);
    if (directory + nameLength >= SRVC_PROFILE_PATH_SIZE) {
        pathBuffer[0] = '\0';
        return 1;
    }
    memcpy(pathBuffer, ProfilePath, directory);
    memcpy(pathBuffer + directory, name, nameLength);
    pathBuffer[directory + nameLength] = '\0';
    return 1;
}

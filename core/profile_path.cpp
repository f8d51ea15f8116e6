// ProfilePath and AuSrvcInitializeProfile.
#include <string.h>

#include "core/library_state.h"

char ProfilePath[SRVC_PROFILE_PATH_SIZE] = "auvdc.dat";

// Sets ProfilePath to the module's directory followed by "auvdc.dat". The path is built
// aside and stored only when it is whole: a module whose path cannot be had, holds no
// separator, or whose directory plus the file name would not fit leaves ProfilePath as it
// was. Always 1.
DWORD SRVC_API AuSrvcInitializeProfile(HMODULE module) {
    char path[SRVC_PROFILE_PATH_SIZE];
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) {
        return 1;
    }
    const char* separator = strrchr(path, VKB_PATH_SEPARATOR);
    if (separator == nullptr) {
        return 1;
    }
    size_t directory = static_cast<size_t>(separator - path) + 1;
    if (directory + sizeof(SRVC_PROFILE_FILE_NAME) > sizeof(ProfilePath)) {
        return 1;
    }
    memcpy(path + directory, SRVC_PROFILE_FILE_NAME, sizeof(SRVC_PROFILE_FILE_NAME));
    memcpy(ProfilePath, path, directory + sizeof(SRVC_PROFILE_FILE_NAME));
    return 1;
}

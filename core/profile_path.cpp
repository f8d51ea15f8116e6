// ProfilePath and AuSrvcInitializeProfile.
#include <string.h>

#include "core/library_state.h"

char ProfilePath[SRVC_PROFILE_PATH_SIZE] = "auvdc.dat";

namespace {

// Room for the module's whole file name whenever its directory could fit ProfilePath: the
// directory part is at most 250 characters and a file name at most 255, so a module whose
// name is cut at this size lies in a directory too long for ProfilePath anyway.
constexpr DWORD SRVC_MODULE_PATH_ROOM = SRVC_PROFILE_PATH_SIZE + 256;

}  // namespace

// Sets ProfilePath to the module's directory followed by "auvdc.dat". The path is built
// aside and stored only when it is whole: a handle that names no module, a path without a
// separator, or a directory of 250 characters or more before its closing separator (with
// it and "auvdc.dat" the path exceeds 259 characters) leaves ProfilePath as it was, which
// until a first success is the bare "auvdc.dat" in the current directory. Always 1.
DWORD SRVC_CALL AuSrvcInitializeProfile(HMODULE module) {
    char path[SRVC_MODULE_PATH_ROOM];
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

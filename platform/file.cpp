// File attributes, mapped onto POSIX file modes and names (see vkbplatform.h).
#include <string.h>
#include <sys/stat.h>

#include "vkbplatform.h"

namespace {

bool NameIsHidden(LPCSTR file) {
    const char* slash = strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    return name[0] == '.';
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileAttributesA(LPCSTR file) {
    struct stat status;
    if (file == nullptr || stat(file, &status) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if ((status.st_mode & 0222) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (NameIsHidden(file)) {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (S_ISDIR(status.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI SetFileAttributesA(LPCSTR file, DWORD attributes) {
    const DWORD withoutEffect =
        FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY;
    struct stat status;
    if (file == nullptr || stat(file, &status) != 0 ||
        (attributes & ~(withoutEffect | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) != 0 ||
        ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) != NameIsHidden(file)) {
        return FALSE;
    }
    if (S_ISDIR(status.st_mode)) {
        // On the platform a directory's read-only attribute does not stop writes into it;
        // its mode here would, so it is accepted and left alone.
        return TRUE;
    }
    if (!S_ISREG(status.st_mode)) {
        return FALSE;
    }
    mode_t mode = status.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(0222);
    } else if ((mode & 0222) == 0) {
        mode |= S_IWUSR;
    }
    if (mode == (status.st_mode & 07777)) {
        return TRUE;
    }
    return chmod(file, mode) == 0 ? TRUE : FALSE;
}

}  // extern "C"

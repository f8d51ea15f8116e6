#include "plugin/plugin_dir.h"

#include <string.h>

#include "core/critical_section.h"
#include "core/library_state.h"

namespace {

char PlugInDir[SRVC_PLUGIN_PATH_SIZE] = "";
SrvcCriticalSection PlugInDirLock;  // guards PlugInDir

// The library's own directory: its file name ended at the last separator, looked for from
// the end down to the second character; a name without one there stays whole.
bool SrvcLibraryDirectory(char (&directory)[SRVC_PLUGIN_PATH_SIZE]) {
    DWORD length = GetModuleFileNameA(ModuleHandle, directory, sizeof(directory));
    if (length == 0 || length >= sizeof(directory)) {
        return false;  // no name, or one cut to fit
    }
    for (DWORD index = length - 1; index >= 1; --index) {
        if (directory[index] == VKB_PATH_SEPARATOR) {
            directory[index] = '\0';
            break;
        }
    }
    return true;
}

// Writes the parts one after another into out and returns the length; 0, with out
// untouched, when they would not fit with the terminating zero.
size_t SrvcJoin(char (&out)[SRVC_PLUGIN_PATH_SIZE], const char* first, const char* second,
                const char* third) {
    size_t lengths[3] = {strnlen(first, sizeof(out)), strnlen(second, sizeof(out)),
                         strnlen(third, sizeof(out))};
    size_t total = lengths[0] + lengths[1] + lengths[2];
    if (total == 0 || total >= sizeof(out)) {
        return 0;
    }
    memcpy(out, first, lengths[0]);
    memcpy(out + lengths[0], second, lengths[1]);
    memcpy(out + lengths[0] + lengths[1], third, lengths[2]);
    out[total] = '\0';
    return total;
}

}  // namespace

bool SrvcStartPlugInDir(LPCSTR directory, const char* extension,
                        char (&pattern)[SRVC_PLUGIN_PATH_SIZE]) {
    char chosen[SRVC_PLUGIN_PATH_SIZE];
    if (directory != nullptr) {
        size_t length = strnlen(directory, sizeof(chosen));
        if (length >= sizeof(chosen)) {
            return false;
        }
        memcpy(chosen, directory, length + 1);
    } else if (!SrvcLibraryDirectory(chosen)) {
        return false;
    }
    const char wildcard[] = {VKB_PATH_SEPARATOR, '*', '.', '\0'};
    char built[SRVC_PLUGIN_PATH_SIZE];
    size_t length = SrvcJoin(built, chosen, wildcard, extension);
    if (length == 0) {
        return false;
    }
    {
        SrvcLock hold(PlugInDirLock);
        memcpy(PlugInDir, chosen, strlen(chosen) + 1);
    }
    memcpy(pattern, built, length + 1);
    return true;
}

bool SrvcPlugInDirPath(const char* fileName, char (&path)[SRVC_PLUGIN_PATH_SIZE]) {
    const char separator[] = {VKB_PATH_SEPARATOR, '\0'};
    char built[SRVC_PLUGIN_PATH_SIZE];
    size_t length;
    {
        SrvcLock hold(PlugInDirLock);
        length = SrvcJoin(built, PlugInDir, separator, fileName);
    }
    if (length == 0) {
        return false;
    }
    memcpy(path, built, length + 1);
    return true;
}

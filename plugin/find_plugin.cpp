// AuSrvcFindPlugIn and AuSrvcFindPlugInEx: the search for plug-in modules of one kind.
#include <string.h>

#include "plugin/plugin_dir.h"
#include "plugin/plugin_kinds.h"
#include "plugin/plugin_record.h"
#include "plugin/search_list.h"

namespace {

// Whether a match of "*.ext" really has a three-letter extension. The platform also matches
// a pattern's three-letter extension against the short (8.3) names of longer extensions,
// so "*.sts" finds "d.stsx"; such a file is not of the kind and is passed over.
bool SrvcHasKindExtension(const char* fileName) {
    const char* dot = strrchr(fileName, '.');
    return dot != nullptr && strlen(dot + 1) == 3;
}

// The next match of an open search whose extension is the kind's; false at the end.
bool SrvcNextKindMatch(HANDLE search, WIN32_FIND_DATAA* found) {
    while (FindNextFileA(search, found)) {
        if (SrvcHasKindExtension(found->cFileName)) {
            return true;
        }
    }
    return false;
}

// A new search: PlugInDir from the directory, the pattern into path, the first match.
SrvcResult SrvcStartPlugInSearch(SrvcPlugIn* record, DWORD kind, LPCSTR directory) {
    const char* extension = SrvcPlugInExtension(kind);
    if (extension == nullptr) {
        return SRVC_FAILED;  // nothing else changes
    }
    if (!SrvcStartPlugInDir(directory, extension, record->path)) {
        // Too long to search without cutting: no search is open, and the close that the
        // client makes after a failed call must not reach a handle left from earlier.
        record->findHandle = -1;
        return SRVC_FAILED;
    }
    HANDLE search = FindFirstFileA(record->path, &record->findData);
    if (search != INVALID_HANDLE_VALUE && !SrvcHasKindExtension(record->findData.cFileName) &&
        !SrvcNextKindMatch(search, &record->findData)) {
        FindClose(search);  // nothing of the kind: as if nothing had matched
        search = INVALID_HANDLE_VALUE;
    }
    if (search == INVALID_HANDLE_VALUE) {
        record->findHandle = -1;
        return SRVC_FAILED;  // path still holds the pattern
    }
    std::optional<int32_t> value = PlugInSearches.List(search);
    if (!value) {
        FindClose(search);  // no memory to list it: as if nothing had matched
        record->findHandle = -1;
        return SRVC_FAILED;
    }
    record->findHandle = *value;
    // A match whose full path would not fit fails the call; the search stays open.
    return SrvcPlugInDirPath(record->findData.cFileName, record->path) ? SRVC_OK : SRVC_FAILED;
}

// The next match of an open search; at the end path keeps the previous match.
SrvcResult SrvcContinuePlugInSearch(SrvcPlugIn* record) {
    HANDLE search = PlugInSearches.Find(record->findHandle);
    if (search == INVALID_HANDLE_VALUE || !SrvcNextKindMatch(search, &record->findData)) {
        return SRVC_FAILED;
    }
    return SrvcPlugInDirPath(record->findData.cFileName, record->path) ? SRVC_OK : SRVC_FAILED;
}

}  // namespace

SrvcResult SRVC_CALL AuSrvcFindPlugInEx(SrvcPlugIn* record, LPCSTR directory) {
    if (record == nullptr) {
        return SRVC_FAILED;
    }
    // Cleared whatever the outcome, so that the client's next call continues.
    DWORD kind = record->kind;
    record->kind = 0;
    return kind != 0 ? SrvcStartPlugInSearch(record, kind, directory)
                     : SrvcContinuePlugInSearch(record);
}

SrvcResult SRVC_CALL AuSrvcFindPlugIn(SrvcPlugIn* record) {
    return AuSrvcFindPlugInEx(record, nullptr);
}

// PlugInDir: the directory of the latest search start, from which every successful find
// call builds its result. Process-wide; guarded by its own lock, held only to copy the text
// in or out, so two searches never see it half-written. Searches open at the same time
// still share it: one started on another directory moves the others' results there too.
#pragma once

#include "vkbcore.h"

constexpr size_t SRVC_PLUGIN_PATH_SIZE = MAX_PATH;  // 259 characters and the zero

// Sets PlugInDir to the directory (null: the library's own) and writes PlugInDir, "*." and
// the extension into pattern. False, with PlugInDir and pattern untouched, when the
// directory or the pattern would not fit 259 characters or the library's own file name
// cannot be had whole.
bool SrvcStartPlugInDir(LPCSTR directory, const char* extension,
                        char (&pattern)[SRVC_PLUGIN_PATH_SIZE]);

// Writes PlugInDir, a separator and the file name into path. False, with path untouched,
// when that would not fit 259 characters.
bool SrvcPlugInDirPath(const char* fileName, char (&path)[SRVC_PLUGIN_PATH_SIZE]);

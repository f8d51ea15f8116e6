// What `vkbctl version` shows of the library it runs on, read from the loaded module: its
// export table, its version and its path. What differs by platform is in
// tools/posix/library_file.cpp (an ELF shared object with the stand-in's ordinal table) and
// tools/win32/library_file.cpp (a DLL: its export directory and version resource).
#pragma once

#include <string>
#include <vector>

#include "vkbplatform.h"

struct LibraryExport {
    DWORD ordinal;
    std::string name;
};

// The module's exports in ordinal order. Where several ordinals lead to one entry point,
// each has its own name; an ordinal without one is named "(no name)".
std::vector<LibraryExport> LibraryExports(HMODULE module, const std::string& path);

// The library's version as its file states it ("0.1.0"), or "unknown".
std::string LibraryVersion(HMODULE module, const std::string& path);

// The path to show for the module's file: the loader's, with its directory made canonical.
std::string ShownLibraryPath(const std::string& path);

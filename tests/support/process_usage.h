// What the process holds now, for tests that check that repeated work leaves nothing behind:
// its open descriptors (on Windows its handles) and its resident memory in KiB (on Windows the
// commit charge).
#pragma once

#if defined(_WIN32)
#include <psapi.h>

#include "vkbplatform.h"  // the SDK, sockets first
#else
#include <dirent.h>
#include <stdio.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
inline long OpenDescriptors() {
    DWORD handles = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<long>(handles) : -1;
}

inline long ResidentKiB() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
        return 0;
    }
    // The commit charge: Wine reports no PrivateUsage.
    return static_cast<long>(counters.PagefileUsage / 1024);
}
#else
inline long OpenDescriptors() {
    long count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (readdir(directory) != nullptr) {
            ++count;
        }
        closedir(directory);
    }
    return count - 3;  // ".", ".." and the descriptor of the listing itself
}

inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
#endif

// The process's threads as the system sees them, for tests that check that a thread has
// really ended or that nothing was left running: asked through the platform's own calls
// (the thread list and the thread's exit code on Windows, /proc elsewhere).
#pragma once

#include <string>

#include "vkbplatform.h"

#if defined(_WIN32)
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace vkbtest {

// Whether a thread of this process with that id is still running. Thread ids are the
// system's: once a thread of this process has ended, its id may name another process's thread.
inline bool ThreadExists(DWORD id) {
#if defined(_WIN32)
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return false;
    }
    DWORD code = 0;
    bool running = GetProcessIdOfThread(thread) == GetCurrentProcessId() &&
                   GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
    CloseHandle(thread);
    return running;
#else
    struct stat info;
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
#endif
}

// Whether the id names a thread of this process, running or ended but not yet gone, rather
// than another process's thread (or none).
inline bool IdOfThisProcess(DWORD id) {
#if defined(_WIN32)
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return false;
    }
    bool ours = GetProcessIdOfThread(thread) == GetCurrentProcessId();
    CloseHandle(thread);
    return ours;
#else
    (void)id;
    return true;  // the stand-in knows only this process's threads
#endif
}

// The number of threads this process has now.
inline int ThreadsOfThisProcess() {
    int count = 0;
#if defined(_WIN32)
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == self;
    }
    CloseHandle(snapshot);
#else
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            count += entry->d_name[0] != '.';
        }
        closedir(tasks);
    }
#endif
    return count;
}

}  // namespace vkbtest

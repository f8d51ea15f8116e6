// FileCalls: every system call that the profile store and the profile cache make on files,
// in one table, so that a test can make any of them fail at any point (the table is the
// stand-in's own seam, not part of the platform's interface).
//
// The entries start as the C library's functions. A test may replace entries while no other
// thread uses profile files, and must put the originals back (FileCallsOriginal()) before
// it ends; nothing else writes the table.
#pragma once

#include <poll.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "vkbplatform.h"

namespace vkbplatform {

struct FileCalls {
    int (*openat)(int directory, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* status);
    int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
    ssize_t (*readlinkat)(int directory, const char* path, char* buffer, size_t size);
    int (*faccessat)(int directory, const char* path, int mode, int flags);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
    int (*unlinkat)(int directory, const char* path, int flags);
    int (*flock)(int fd, int operation);
    // The wait for a lock held by another writer: the inotify queue it sleeps on, and the
    // read that takes the queue's notices.
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int fd, const char* path, uint32_t mask);
    int (*poll)(struct pollfd* fds, nfds_t count, int milliseconds);
    ssize_t (*read)(int fd, void* buffer, size_t count);
};

// The table every profile file operation goes through.
VKB_PLATFORM_API extern FileCalls Files;

// The C library's functions, as the table holds them at load.
VKB_PLATFORM_API const FileCalls& FileCallsOriginal();

}  // namespace vkbplatform

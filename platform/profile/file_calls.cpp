// The table of file system calls behind the profile functions, filled with the C library's.
#include "platform/profile/file_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vkbplatform {

namespace {

// openat is variadic in the C library; the table's entry is not.
int OpenAt(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

const FileCalls kOriginal = {
    OpenAt,      ::close,  ::pread,         ::write,
    ::fsync,     ::fstat,  ::fstatat,       ::readlinkat,
    ::faccessat, ::fchmod, ::fchown,        ::renameat,
    ::unlinkat,  ::flock,  ::inotify_init1, ::inotify_add_watch,
    ::poll,      ::read,
};

}  // namespace

FileCalls Files = kOriginal;

const FileCalls& FileCallsOriginal() {
    return kOriginal;
}

}  // namespace vkbplatform

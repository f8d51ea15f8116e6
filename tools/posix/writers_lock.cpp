// The profile writers' lock: its file's name, the bounded wait for it and its release.
#include "tools/posix/writers_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "vkbplatform.h"

namespace {

constexpr char kSuffix[] = ".lock";
// The sleep between two tries for a lock that another writer holds: the longest while the
// lock file's closes are watched (a close ends it sooner), and the sleep where they are not.
constexpr int kBackstopMilliseconds = 100;
constexpr int kRetryMilliseconds = 5;

// FNV-1a of the name's bytes as they are, which every writer derives alike.
uint64_t NameHash(const std::string& name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

// Empties the queue of close notices, so that the next poll sleeps until a new one; false
// when it cannot be read.
bool TakeNotices(int notices) {
    alignas(struct inotify_event) char events[1024];
    ssize_t got = 0;
    while ((got = read(notices, events, sizeof(events))) > 0) {
    }
    return got == 0 || errno == EAGAIN || errno == EINTR;
}

// Takes the flock on the lock file open as fd by the deadline: 0 when it is had, else why not
// (ETIMEDOUT at the deadline). Between tries it sleeps until a holder closes the lock file
// (every holder lets go of the lock before it closes the file), or for a short while where
// that cannot be watched. A holder that dies is reported closed a moment before its lock
// goes: the next try is made after a short backstop at the latest.
int TakeFlock(int fd, std::chrono::steady_clock::time_point deadline) {
    // Watched before the first try, so that a release after that try ends the sleep.
    const int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    char self[64];
    snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    bool watched = notices >= 0 && inotify_add_watch(notices, self, IN_CLOSE) >= 0;
    int error = 0;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = ETIMEDOUT;
            break;
        }
        const int sleep = static_cast<int>(
            std::min<int64_t>(left.count(), watched ? kBackstopMilliseconds : kRetryMilliseconds));
        struct pollfd ready = {watched ? notices : -1, POLLIN, 0};
        if (poll(&ready, 1, sleep) > 0 && !TakeNotices(notices)) {
            watched = false;  // notices left in the queue would end every poll at once
        }
    }
    if (notices >= 0) {
        close(notices);
    }
    return error;
}

}  // namespace

std::string WritersLockName(const std::string& name) {
    if (name.size() + strlen(kSuffix) <= NAME_MAX) {
        return name + kSuffix;
    }
    char hash[24];
    snprintf(hash, sizeof(hash), ".%016llx", static_cast<unsigned long long>(NameHash(name)));
    return name.substr(0, NAME_MAX - strlen(hash) - strlen(kSuffix)) + hash + kSuffix;
}

std::string WritersLockWaitText() {
    return VKB_PROFILE_LOCK_WAIT % 1000 == 0 ? std::to_string(VKB_PROFILE_LOCK_WAIT / 1000) + " s"
                                             : std::to_string(VKB_PROFILE_LOCK_WAIT) + " ms";
}

WritersLock::~WritersLock() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

std::optional<std::string> WritersLock::Take(const std::string& directory,
                                             const std::string& name) {
    const std::string path = directory + "/" + WritersLockName(name);
    // Opened for reading only where it cannot be written: a lock needs no more.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) {
        return "its writers' lock " + path + " cannot be opened: " + strerror(errno);
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return "its writers' lock " + path + " is not a regular file";
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(VKB_PROFILE_LOCK_WAIT);
    const int error = TakeFlock(fd, deadline);
    if (error == 0) {
        fd_ = fd;
        return std::nullopt;
    }
    close(fd);
    if (error == ETIMEDOUT) {
        return "another writer has held its lock " + path + " for " + WritersLockWaitText();
    }
    return "its writers' lock " + path + " cannot be taken: " + strerror(error);
}

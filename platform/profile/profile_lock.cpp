// The profile writers' lock: an in-process queue per lock file in front of its flock.
#include "platform/profile/profile_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "platform/profile/file_calls.h"
#include "platform/profile/per_process.h"

namespace vkbplatform {

// The writers of one lock file in this process, first the one that contends for the flock.
struct ProfileLockQueue {
    std::pair<dev_t, ino_t> file;
    std::list<ProfileLock*> writers;
};

namespace {

// Checks for the flock between close notifications: a dead holder's close is reported just
// before its locks go, and notifications can be lost or not to be had at all.
constexpr int kBackstopMilliseconds = 100;
constexpr int kWithoutNoticesMilliseconds = 5;

struct LockQueues {
    // In a child, a thread queued in the parent does not exist (see PerProcess).
    explicit LockQueues(LockQueues* parent) : beforeFork(parent) {}

    std::mutex mutex;  // guards queues and every queue's writers
    std::map<std::pair<dev_t, ino_t>, ProfileLockQueue> queues;
    LockQueues* beforeFork;  // the parent's, abandoned in a child but kept reachable
};

LockQueues& Queues() {
    return PerProcess<LockQueues>::Instance();
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
}

// The lock file, made when it is missing; opened for reading only where it cannot be written.
int OpenLockFile(int directory, const std::string& lockName) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = Files.openat(directory, lockName.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = Files.openat(directory, lockName.c_str(), O_RDONLY | flags, 0);
    }
    return fd;
}

// Empties the queue of close notices; false when it cannot be read.
bool TakeNotices(int notices) {
    alignas(struct inotify_event) char events[1024];
    ssize_t got = 0;
    while ((got = Files.read(notices, events, sizeof(events))) > 0) {
    }
    return got == 0 || errno == EAGAIN || errno == EINTR;
}

}  // namespace

ProfileLock::ProfileLock(int directory, const std::string& lockName,
                         std::chrono::steady_clock::time_point deadline)
    : fd_(OpenLockFile(directory, lockName)) {
    struct stat status;
    if (fd_.Get() < 0 || Files.fstat(fd_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    LockQueues& all = Queues();
    {
        std::unique_lock<std::mutex> hold(all.mutex);
        const std::pair<dev_t, ino_t> file{status.st_dev, status.st_ino};
        auto entry = all.queues.try_emplace(file).first;
        ProfileLockQueue& queue = entry->second;
        queue.file = file;
        try {
            queue.writers.push_back(this);
        } catch (...) {
            // No memory for this writer's place: a queue made for it alone goes again, so
            // that every queue in the map has a writer (LeaveQueue erases a queue that
            // empties).
            if (queue.writers.empty()) {
                all.queues.erase(entry);
            }
            throw;
        }
        queue_ = &queue;
        while (queue.writers.front() != this) {
            if (turn_.wait_until(hold, deadline) == std::cv_status::timeout &&
                queue.writers.front() != this) {
                hold.unlock();
                LeaveQueue();
                return;
            }
        }
    }
    held_ = TakeFlock(deadline);
}

ProfileLock::~ProfileLock() {
    if (held_) {
        Files.flock(fd_.Get(), LOCK_UN);  // before the close: a forked child may share the file
    }
    fd_.Close();
    LeaveQueue();
}

bool ProfileLock::TakeFlock(std::chrono::steady_clock::time_point deadline) {
    if (Files.flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        return false;
    }
    // Watched before the next try, so that a release after that try wakes the poll.
    int notices = Files.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices >= 0) {
        char self[64];
        snprintf(self, sizeof(self), "/proc/self/fd/%d", fd_.Get());
        if (Files.inotify_add_watch(notices, self, IN_CLOSE) < 0) {
            Files.close(notices);
            notices = -1;
        }
    }
    bool taken = false;
    for (;;) {
        if (Files.flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        int left = MillisecondsUntil(deadline);
        if (left == 0) {
            break;
        }
        if (notices < 0) {
            Files.poll(nullptr, 0, std::min(left, kWithoutNoticesMilliseconds));
            continue;
        }
        struct pollfd ready = {notices, POLLIN, 0};
        if (Files.poll(&ready, 1, std::min(left, kBackstopMilliseconds)) > 0 &&
            !TakeNotices(notices)) {
            // Notices left in the queue would end every poll at once: wait by the clock.
            Files.close(notices);
            notices = -1;
        }
    }
    if (notices >= 0) {
        Files.close(notices);
    }
    return taken;
}

void ProfileLock::LeaveQueue() {
    if (queue_ == nullptr) {
        return;
    }
    LockQueues& all = Queues();
    std::lock_guard<std::mutex> hold(all.mutex);
    std::list<ProfileLock*>& writers = queue_->writers;
    const bool wasFirst = writers.front() == this;
    writers.remove(this);
    if (writers.empty()) {
        all.queues.erase(queue_->file);
    } else if (wasFirst) {
        writers.front()->turn_.notify_one();
    }
    queue_ = nullptr;
}

}  // namespace vkbplatform

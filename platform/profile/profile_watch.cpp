#include "platform/profile/profile_watch.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/profile/per_process.h"

namespace vkbplatform {

namespace {

// What changes a watched file: its content, its attributes, and its going away.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_MASK_ADD;
// Its directory: names that come, go or move (a file renamed over it, as writers replace a
// profile), besides the directory's own going away and rights.
constexpr uint32_t kParentEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR |
                                   IN_MASK_ADD;
// A directory further up can only be replaced after it was moved or removed.
constexpr uint32_t kAncestorEvents =
    IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR | IN_MASK_ADD;
// What says that a watch no longer watches the directory at its path.
constexpr uint32_t kGoneEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

ProfileWatch& ProfileWatch::Instance() {
    return PerProcess<ProfileWatch>::Instance();
}

// In a child the inherited queue is the parent's (taking notifications from it would hide
// them from the parent): closing this process's descriptor of it does not affect the
// parent's. Generations go on from the parent's, so that none a thread recorded there comes
// again.
ProfileWatch::ProfileWatch(ProfileWatch* parent) : beforeFork_(parent) {
    if (parent == nullptr) {
        return;
    }
    for (int inherited : {parent->fd_.load(std::memory_order_relaxed),
                          parent->ready_.load(std::memory_order_relaxed)}) {
        if (inherited >= 0) {
            close(inherited);
        }
    }
    generation_.store(parent->generation_.load(std::memory_order_relaxed) + 1,
                      std::memory_order_relaxed);
}

uint64_t ProfileWatch::Changed() {
    std::lock_guard<std::mutex> hold(mutex_);
    EndGeneration();
    return 0;
}

void ProfileWatch::ForgetPaths() {
    watchedPaths_.clear();
    directories_.clear();
}

void ProfileWatch::EndGeneration() {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) {
        return;
    }
    alignas(struct inotify_event) char events[4096];
    ssize_t got;
    while ((got = read(fd, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                ForgetPaths();  // what was lost may have been a directory's going
                continue;
            }
            if ((event->mask & kGoneEvents) == 0 || directories_.count(event->wd) == 0) {
                continue;
            }
            if ((event->mask & IN_MOVE_SELF) != 0) {
                // The watch would follow the directory to its new name.
                inotify_rm_watch(fd, event->wd);
            }
            ForgetPaths();
        }
    }
}

bool ProfileWatch::Open() {
    if (fd_.load(std::memory_order_relaxed) >= 0 && watchedPaths_.size() < kMaxWatchedPaths) {
        return true;
    }
    int staleReady = ready_.exchange(-1, std::memory_order_acq_rel);
    int stale = fd_.exchange(-1, std::memory_order_acq_rel);
    if (stale >= 0) {
        // Too many watches: all of them go with the queue, and every entry is checked anew.
        generation_.fetch_add(1, std::memory_order_acq_rel);
        close(stale);
        ForgetPaths();
    }
    if (staleReady >= 0) {
        close(staleReady);
    }
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int ready = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event event = {};
    event.events = EPOLLIN;
    if (ready < 0 || epoll_ctl(ready, EPOLL_CTL_ADD, fd, &event) != 0) {
        if (ready >= 0) {
            close(ready);
        }
        close(fd);
        return false;
    }
    fd_.store(fd, std::memory_order_release);
    ready_.store(ready, std::memory_order_release);
    return true;
}

uint64_t ProfileWatch::Watch(const char* path) {
    if (path == nullptr || path[0] != '/') {
        return 0;  // relative: its meaning changes with the current directory
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Open()) {
        return 0;
    }
    int fd = fd_.load(std::memory_order_relaxed);
    std::string file(path);
    if (watchedPaths_.count(file) == 0) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) == nullptr || file != resolved) {
            return 0;  // missing, or reached through a link or a "." or ".." step
        }
        uint32_t events = kParentEvents;
        for (size_t slash = file.rfind('/'); slash != std::string::npos;
             slash = slash == 0 ? std::string::npos : file.rfind('/', slash - 1)) {
            std::string directory = slash == 0 ? std::string("/") : file.substr(0, slash);
            // A directory already watched as an ancestor may now be a parent: masks add up.
            if (events == kParentEvents || watchedPaths_.count(directory) == 0) {
                int watch = inotify_add_watch(fd, directory.c_str(), events);
                if (watch < 0) {
                    return 0;
                }
                watchedPaths_.insert(directory);
                directories_[watch] = directory;
            }
            events = kAncestorEvents;
        }
        watchedPaths_.insert(file);
    }
    // The file itself is watched anew each time: a writer that replaced it made a new file.
    if (inotify_add_watch(fd, path, kFileEvents) < 0) {
        return 0;
    }
    return generation_.load(std::memory_order_acquire);
}

}  // namespace vkbplatform

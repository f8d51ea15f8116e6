// ProfileWatch: the file-system notifications that let the profile cache trust a parse
// without asking the file system again on every read.
//
// A read must see every change that was made before it began, by this process or another,
// so an unwatched cache has to stat the file on every read (a path lookup in the kernel, by
// far the dearest part of a read). Instead, the cache may watch a file: the file itself,
// its directory (names created, removed or renamed) and every directory above it (renamed,
// removed or changed in its rights). The kernel queues a notification on the writer's
// behalf before the writer's call returns, so a read that finds the queue empty, and
// nothing taken from it since its entry was last checked, knows that nothing it watches
// has changed: one cheap system call (asking an epoll set of the queue) instead of a path
// lookup.
//
// Generations: every notification, whatever it is about, ends the current generation, and
// an entry is trusted only within the generation in which it was last checked against the
// file system. A generation is ended before the notifications that end it are taken from
// the queue, so a reader never sees the queue empty and the old generation still current
// after a change was queued.
//
// A watched directory that is moved or removed no longer stands for its path: when the
// queue says so, every path is forgotten (and set up again by its next check), so that the
// directory now at that path is watched in its turn.
//
// Only absolute paths without symbolic links are watched (a link's target can change without
// a notification about the path); 0 is never a generation, and means "not watched". A
// forked child starts with a watch of its own and leaves the parent's queue alone.
//
// Thread-safe: Current() takes no lock while the queue is empty; everything else
// serialises on the watch's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/profile/ready_now.h"

namespace vkbplatform {

class ProfileWatch {
  public:
    static ProfileWatch& Instance();

    // The current generation if nothing watched has changed since it began, else 0 (and
    // the generation ends). Costs one system call, made in the caller's frame (ready_now.h).
    uint64_t Current();

    // Makes sure the file at path is watched and returns the generation in which a check of
    // the file made from now on is valid; 0 when the path cannot be watched. Call it before
    // stat-ing the file.
    uint64_t Watch(const char* path);

    // Closes the queue when the program (or this library) ends, so that its descriptor does
    // not outlive the process's use of it (profile_watch_end.cpp). A profile call made after
    // it checks its file anew and may open a queue again.
    static void EndAtExit();

    // In a child, the parent's instance is the one this replaces (see PerProcess).
    explicit ProfileWatch(ProfileWatch* parent);

  private:
    // Current() once the queue holds something (or cannot be asked): ends the generation.
    [[gnu::cold]] uint64_t Changed();
    // Under mutex_: the notification queue, made on first need.
    bool Open();
    // Under mutex_: ends the generation, then empties the queue, forgetting every path when a
    // watched directory has gone from its place.
    void EndGeneration();
    void ForgetPaths();

    // At most this many watched directories and files; beyond it every watch is dropped and
    // watching starts afresh.
    static constexpr size_t kMaxWatchedPaths = 1024;

    std::mutex mutex_;         // guards the queue's making and reading, watchedPaths_, directories_
    std::atomic<int> fd_{-1};  // the notification queue
    std::atomic<int> ready_{-1};  // an epoll set of that queue alone: whether it holds any
    std::atomic<uint64_t> generation_{1};
    std::unordered_set<std::string> watchedPaths_;      // directories and files, by path
    std::unordered_map<int, std::string> directories_;  // by watch descriptor
    // The parent's, in a child: abandoned, kept reachable.
    [[maybe_unused]] ProfileWatch* beforeFork_ = nullptr;
};

// Inline, so that the system call is made in the reader's own frame (ready_now.h). The
// readiness of the queue is brought up to date by the writer's own call, as the notification
// is queued; of the calls that tell at once whether the queue holds anything, asking an
// epoll set of it is the cheapest (bench/profile_floor_bench.cpp compares them).
inline uint64_t ProfileWatch::Current() {
    const int ready = ready_.load(std::memory_order_acquire);
    if (ready < 0) {
        return 0;
    }
    struct epoll_event event;
    if (ReadyNow(ready, &event) != 0) {
        return Changed();
    }
    return generation_.load(std::memory_order_acquire);
}

}  // namespace vkbplatform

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
// has changed: one cheap system call instead of a path lookup.
//
// Generations: every notification, whatever it is about, ends the current generation, and
// an entry is trusted only within the generation in which it was last checked against the
// file system. A generation is ended before the notifications that end it are taken from
// the queue, so a reader never sees the queue empty and the old generation still current
// after a change was queued.
//
// Only absolute paths without symbolic links are watched (a link's target can change without
// a notification about the path); 0 is never a generation, and means "not watched". After a
// fork, the child leaves the parent's notification queue alone and starts its own.
//
// Thread-safe: Current() takes no lock; Watch() serialises on the watch's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace vkbplatform {

class ProfileWatch {
  public:
    static ProfileWatch& Instance();

    // The current generation if nothing watched has changed since it began, else 0 (and
    // the generation ends). Costs one system call.
    uint64_t Current();

    // Makes sure the file at path is watched and returns the generation in which a check of
    // the file made from now on is valid; 0 when the path cannot be watched. Call it before
    // stat-ing the file.
    uint64_t Watch(const char* path);

    // Closes the queue when the program (or this library) ends, so that its descriptor does
    // not outlive the process's use of it (profile_watch_end.cpp). A profile call made after
    // it checks its file anew and may open a queue again.
    static void EndAtExit();

  private:
    ProfileWatch() = default;

    // Under mutex_: the notification queue, made (again, after a fork) on first need.
    bool Open();
    // Under mutex_ or not: ends the generation, then empties the queue.
    void EndGeneration();

    // At most this many watched directories and files; beyond it every watch is dropped and
    // watching starts afresh.
    static constexpr size_t kMaxWatchedPaths = 1024;

    std::mutex mutex_;  // guards the queue's making, the watches and watchedPaths_
    std::atomic<int> fd_{-1};
    std::atomic<uint64_t> generation_{1};
    std::unordered_set<std::string> watchedPaths_;  // directories and files, by path
};

}  // namespace vkbplatform

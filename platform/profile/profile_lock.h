// ProfileLock: the one writer of a profile file, across the threads of this process and
// across processes.
//
// Across processes it is an exclusive flock on the file's companion lock file; a writer that
// dies holding it loses it with its descriptors. Within a process, writers of one lock file
// queue in the order they asked, and only the first of them contends for the flock, so that
// one process's writers pass one by one. The first waits for the flock asleep on the lock
// file's close notifications (every holder lets go of the flock before it closes the file),
// with a short backstop for a holder that died (the kernel reports its close a moment before
// it drops its locks) and for a system without notifications to spare. The whole wait,
// queue and flock, is bounded by the caller's deadline on the monotonic clock.
//
// The lock is released explicitly (LOCK_UN) before its descriptor is closed, so a child
// forked while this process held it (the child shares the open file) does not keep it held.
// A child starts with queues of its own: a parent's thread that was queued at the fork does
// not exist there.
//
// Thread-bound: made, used and destroyed by one thread; not copyable.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <string>

#include "platform/profile/descriptor.h"

namespace vkbplatform {

struct ProfileLockQueue;

class ProfileLock {
  public:
    // Takes the lock on the file lockName in the directory open as directory, creating the
    // file when it is missing, or gives up at the deadline (Held() then false).
    ProfileLock(int directory, const std::string& lockName,
                std::chrono::steady_clock::time_point deadline);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    bool Held() const { return held_; }

  private:
    // Signalled (under the queues' mutex) when this writer becomes the first of its queue.
    std::condition_variable turn_;
    Descriptor fd_;  // the lock file; closed also when the constructor throws
    bool held_ = false;
    ProfileLockQueue* queue_ = nullptr;  // while this writer is in it

    bool TakeFlock(std::chrono::steady_clock::time_point deadline);
    void LeaveQueue();
};

}  // namespace vkbplatform

// The profile writers' lock as every writer of a profile file takes it (vkbcore-profile(5)):
// an exclusive flock on the companion file "<name>.lock" beside the file, made when it is
// missing and never removed (a writer that removed it could pass one waiting on it). vkbctl
// holds it for a whole-file write as the platform's writes hold it for theirs, so that
// neither puts in place a version of the file that misses the other's write.
//
// Made, used and destroyed by one thread; not copyable.
#pragma once

#include <optional>
#include <string>

// The name of the lock file of a file name: "<name>.lock", or, for a name too long for that
// within the 255 bytes of a file name, the name's first bytes, a dot, the 16 hexadecimal
// digits of the 64-bit FNV-1a hash of the whole name, and ".lock", 255 bytes in all.
std::string WritersLockName(const std::string& name);

// How long a writer waits for the lock, for messages: "10 s".
std::string WritersLockWaitText();

class WritersLock {
  public:
    WritersLock() = default;
    ~WritersLock();
    WritersLock(const WritersLock&) = delete;
    WritersLock& operator=(const WritersLock&) = delete;

    // Takes the lock of the file name in directory (the file itself: links already
    // followed), waiting for another writer to let it go at most VKB_PROFILE_LOCK_WAIT, as
    // the platform's writes wait. Nothing when it is held, else why not. At most once.
    std::optional<std::string> Take(const std::string& directory, const std::string& name);

  private:
    int fd_ = -1;  // the lock file while the lock is held
};

// The write path of the profile service: resolve, lock, read, edit, write aside, rename.
#include "profile_store.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "profile_cache.h"

namespace vkbplatform {

namespace {

constexpr int kLockWaitMilliseconds = 10000;
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the file a write through this path replaces: symbolic links followed to
// their end, which need not exist yet. Empty for a loop of links.
std::string WriteTarget(const char* path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        char link[PATH_MAX];
        ssize_t length = readlink(current.c_str(), link, sizeof(link));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(link)) {
            return std::string();
        }
        std::string next(link, static_cast<size_t>(length));
        current = next[0] == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    return std::string();
}

// An exclusive flock on the companion lock file, released when this goes. flock locks
// belong to the open file description, so two threads of one process exclude each other
// just as two processes do.
class ProfileLock {
  public:
    explicit ProfileLock(const std::string& lockPath) {
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            fd_ = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd_ < 0) {
            return;
        }
        // Bounded: a writer that died holding the lock released it with its descriptors,
        // so only a live writer stuck for the whole bound makes this give up.
        struct timespec pause = {0, 200 * 1000};
        for (int waited = 0; waited < kLockWaitMilliseconds * 5; ++waited) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return;
            }
            nanosleep(&pause, nullptr);
        }
    }
    ~ProfileLock() {
        if (fd_ >= 0) {
            close(fd_);  // releases the lock too
        }
    }
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    bool Held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t done = write(fd, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        written += static_cast<size_t>(done);
    }
    return true;
}

void SyncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes text to a new file beside target and renames it over target. old is the status of
// the file being replaced, or null when there is none. Returns the new file's inode, 0 on
// failure (the new file then removed).
ino_t ReplaceFile(const std::string& target, const std::string& text, const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    const std::string directory = DirectoryOf(target);
    const std::string temporary = directory + "/." + NameOf(target) + "." +
                                  std::to_string(getpid()) + "." +
                                  std::to_string(counter.fetch_add(1)) + ".tmp";
    // A new file gets the usual mode less the umask; a replacement the old file's bits.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
    if (fd < 0) {
        return 0;
    }
    bool ok = true;
    if (old != nullptr) {
        ok = fchmod(fd, old->st_mode & 07777) == 0;
        if (ok && (old->st_uid != geteuid() || old->st_gid != getegid())) {
            // Only a privileged writer can keep another owner; others become the owner.
            (void)!fchown(fd, old->st_uid, old->st_gid);
        }
    }
    struct stat written;
    ok = ok && WriteAll(fd, text) && fsync(fd) == 0 && fstat(fd, &written) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return 0;
    }
    SyncDirectory(directory);
    return written.st_ino;
}

}  // namespace

bool UpdateProfileFile(const char* path, const ProfileEdit& edit) {
    const std::string target = WriteTarget(path);
    if (target.empty()) {
        return false;
    }
    ProfileLock lock(DirectoryOf(target) + "/" + NameOf(target) + ".lock");
    if (!lock.Held()) {
        return false;
    }
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    FileContent current;
    if (exists) {
        // Read-only is refused also for a privileged caller, whom the kernel would let
        // through; a file another user owns is refused unless the caller may write it,
        // since replacing it needs only the right to write the directory.
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
            faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 ||
            !ReadWholeFile(target.c_str(), &current)) {
            return false;
        }
    }
    auto parse = std::make_shared<const ProfileText>(std::move(current.text));
    std::string next;
    if (!edit(*parse, &next)) {
        return true;
    }
    const int64_t writtenAt = WallClockNow();
    ino_t inode = ReplaceFile(target, next, exists ? &old : nullptr);
    if (inode == 0) {
        return false;
    }
    // Still under the lock, so no writer of ours can have replaced the file since; a stamp
    // that names another inode means someone else did, and nothing is cached.
    FileStamp stamp;
    if (StampOfPath(path, &stamp) && stamp.inode == inode) {
        ProfileCache::Instance().Store(path, std::make_shared<const ProfileText>(std::move(next)),
                                       stamp, writtenAt);
    }
    return true;
}

}  // namespace vkbplatform

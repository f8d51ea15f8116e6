// The write path of the profile service: resolve, lock, read, edit, write aside, rename.
#include "platform/profile/profile_store.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>

#include "platform/profile/descriptor.h"
#include "platform/profile/file_calls.h"
#include "platform/profile/profile_cache.h"
#include "platform/profile/profile_lock.h"

namespace vkbplatform {

namespace {

constexpr auto kLockWait = std::chrono::milliseconds(VKB_PROFILE_LOCK_WAIT);
constexpr int kMaxLinkHops = 40;
constexpr char kLockSuffix[] = ".lock";
constexpr char kTemporarySuffix[] = ".vkbtmp";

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

// FNV-1a of the name's bytes as they are: part of the companion names of long names, which
// every writer of the file must derive alike.
uint64_t CompanionHash(const std::string& name) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return hash;
}

// prefix + name + suffix when that fits a file name, else the name's first part and a hash
// of the whole name.
std::string CompanionName(const char* prefix, const std::string& name, const char* suffix) {
    std::string whole = std::string(prefix).append(name).append(suffix);
    if (whole.size() <= NAME_MAX) {
        return whole;
    }
    char hash[24];
    snprintf(hash, sizeof(hash), ".%016llx", static_cast<unsigned long long>(CompanionHash(name)));
    const size_t keep = NAME_MAX - strlen(prefix) - strlen(hash) - strlen(suffix);
    return std::string(prefix).append(name, 0, keep).append(hash).append(suffix);
}

// Whether a write may follow the link at path, whose status is given. The links are
// followed by hand (the write is made beside the file a link leads to), so the rule by
// which the system follows the last link of a path it opens (protected symbolic links) is
// kept here, whether or not the system is set to keep it: a link in a sticky directory that
// everyone may write (as /tmp) is followed only where it belongs to the writer or to the
// directory's owner. Otherwise another user could lead a privileged writer to replace any
// file on the system.
bool MayFollow(const std::string& path, const struct stat& link) {
    struct stat directory;
    if (Files.fstatat(AT_FDCWD, DirectoryOf(path).c_str(), &directory, 0) != 0) {
        return false;
    }
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

// The path of the file a write through this path replaces: symbolic links followed to
// their end, which need not exist yet. Empty for a loop of links, a link the rule above
// does not let this writer follow, or a path that cannot be examined.
std::string WriteTarget(const char* path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (Files.fstatat(AT_FDCWD, current.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? current : std::string();  // missing: to be made
        }
        if (!S_ISLNK(status.st_mode)) {
            return current;
        }
        if (!MayFollow(current, status)) {
            return std::string();
        }
        char link[PATH_MAX];
        ssize_t length = Files.readlinkat(AT_FDCWD, current.c_str(), link, sizeof(link));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(link)) {
            return std::string();
        }
        std::string next(link, static_cast<size_t>(length));
        current = next[0] == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    return std::string();
}

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t done = Files.write(fd, text.data() + written, text.size() - written);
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

// The file being replaced, read under the lock. exists is false for a missing file.
struct CurrentFile {
    bool exists = false;
    struct stat status = {};
    FileContent content;
};

// Opens without following a link and without blocking (a FIFO put in the file's place), and
// refuses anything but a regular file the caller may write.
bool ReadCurrent(int directory, const std::string& name, CurrentFile* current) {
    Descriptor fd(Files.openat(directory, name.c_str(),
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
    if (fd.Get() < 0) {
        return errno == ENOENT;
    }
    current->exists = true;
    // Read-only is refused also for a privileged caller, whom the kernel would let through;
    // a file another user owns is refused unless the caller may write it, since replacing it
    // needs only the right to write the directory.
    const bool read = Files.fstat(fd.Get(), &current->status) == 0 &&
                      S_ISREG(current->status.st_mode) && (current->status.st_mode & 0222) != 0 &&
                      Files.faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0 &&
                      ReadWholeDescriptor(fd.Get(), &current->content);
    return fd.Close() && read;  // any failing call fails the write, this one included
}

// Writes text to the temporary (the file's ProfileTemporaryName, beside it) and renames it
// over the file. old is the status of the file being replaced, or null when there is none.
// Returns the new file's inode, 0 on failure (the temporary then removed).
ino_t ReplaceFile(int directory, const std::string& name, const std::string& temporary,
                  const std::string& text, const struct stat* old) {
    // A new file gets the usual mode less the umask; a replacement the old file's bits.
    Descriptor fd(Files.openat(directory, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               old ? 0600 : 0666));
    if (fd.Get() < 0) {
        return 0;
    }
    bool ok = true;
    if (old != nullptr) {
        ok = Files.fchmod(fd.Get(), old->st_mode & 07777) == 0;
        if (ok && (old->st_uid != geteuid() || old->st_gid != getegid())) {
            // Only a privileged writer can keep another owner; others become the owner.
            (void)!Files.fchown(fd.Get(), old->st_uid, old->st_gid);
        }
    }
    struct stat written;
    ok = ok && WriteAll(fd.Get(), text) && Files.fsync(fd.Get()) == 0 &&
         Files.fstat(fd.Get(), &written) == 0;
    ok = fd.Close() && ok;
    if (!ok || Files.renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
        Files.unlinkat(directory, temporary.c_str(), 0);
        return 0;
    }
    // The rename is made; a failing sync of the directory cannot take it back.
    Files.fsync(directory);
    return written.st_ino;
}

}  // namespace

std::string ProfileLockName(const std::string& name) {
    return CompanionName("", name, kLockSuffix);
}

std::string ProfileTemporaryName(const std::string& name) {
    return CompanionName(".", name, kTemporarySuffix);
}

bool UpdateProfileFile(const char* path, const ProfileEdit& edit) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    const std::string target = WriteTarget(path);
    if (target.empty()) {
        return false;
    }
    // Every name below is taken in this directory, so that a path near the length limit
    // needs no longer one for its companions.
    const std::string name = NameOf(target);
    Descriptor directory(
        Files.openat(AT_FDCWD, DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (directory.Get() < 0) {
        return false;
    }
    ProfileLock lock(directory.Get(), ProfileLockName(name), deadline);
    if (!lock.Held()) {
        return false;
    }
    // Only a writer holding the lock makes the temporary: one already there is a dead
    // writer's, and goes also when this write turns out to change nothing.
    const std::string temporary = ProfileTemporaryName(name);
    if (Files.unlinkat(directory.Get(), temporary.c_str(), 0) != 0 && errno != ENOENT) {
        return false;
    }
    CurrentFile current;
    if (!ReadCurrent(directory.Get(), name, &current)) {
        return false;
    }
    auto parse = std::make_shared<const ProfileText>(std::move(current.content.text));
    std::string next;
    if (!edit(*parse, &next)) {
        return true;
    }
    const int64_t writtenAt = WallClockNow();
    ino_t inode = ReplaceFile(directory.Get(), name, temporary, next,
                              current.exists ? &current.status : nullptr);
    if (inode == 0) {
        return false;
    }
    // The file is replaced: the write has succeeded, whatever follows. Keeping the new text
    // for the next reads only saves them a parse, and is given up when there is no memory
    // for it (the cache then holds at most the old version, which its next read finds
    // stale). Still under the lock, so no writer of ours can have replaced the file since; a
    // stamp that names another inode means someone else did, and nothing is cached.
    try {
        FileStamp stamp;
        if (StampOfPath(path, &stamp) && stamp.inode == inode) {
            ProfileCache::Instance().Store(
                path, std::make_shared<const ProfileText>(std::move(next)), stamp, writtenAt);
        }
    } catch (const std::bad_alloc&) {
    }
    return true;
}

}  // namespace vkbplatform

// Whole files on POSIX. A profile file is examined by path before it is opened, so that
// nothing but a regular file is ever opened (opening a device can do more than read it), then
// opened without blocking and examined again by descriptor, since the path may name another
// file by then. Writes are made as the platform's profile writes make theirs: through
// symbolic links to the file they lead to, by a new file in the same directory renamed over
// it under the writers' lock of the file, refused where this user may not write the file,
// whatever the directory allows.
#include "tools/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/posix/writers_lock.h"

namespace {

// "is a directory", or "is not a regular file (a FIFO)" and the like.
std::string NotRegularFileText(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "is a directory";
    }
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "of an unknown kind";
    return std::string("is not a regular file (") + kind + ")";
}

WholeFile Refused(const std::string& path, const std::string& why) {
    return {WholeFile::State::Refused, "", path + ": " + why};
}

std::string CannotRead(int error) {
    return std::string("cannot be read: ") + strerror(error);
}

// A chain of links longer than this is taken for a loop, as the system's own limit does.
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

// The rule by which the system follows the last link of a path it opens (protected symbolic
// links), kept here since the links are followed by hand (as the platform's writes keep it):
// a link in a sticky directory that everyone may write (as /tmp) is followed only where it
// belongs to the writer or to the directory's owner, so that no user can lead another's
// write to a file of the other's by a link.
bool MayFollow(const std::string& link, const struct stat& status) {
    struct stat directory;
    if (stat(DirectoryOf(link).c_str(), &directory) != 0) {
        return false;
    }
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || status.st_uid == geteuid() || status.st_uid == directory.st_uid;
}

// The path of the file a write through path replaces: symbolic links followed to their end,
// which need not exist yet. Nothing, with error set, for a loop of links or a path that
// cannot be examined.
std::optional<std::string> WriteTarget(const std::string& path, std::string& error) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return current;  // to be made
            }
            error = path + ": " + strerror(errno);
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) {
            return current;
        }
        if (!MayFollow(current, status)) {
            error = path + ": the symbolic link " + current +
                    " belongs to another user, in a directory that everyone may write; not "
                    "followed";
            return std::nullopt;
        }
        char link[PATH_MAX];
        ssize_t length = readlink(current.c_str(), link, sizeof(link));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(link)) {
            error = path + ": the symbolic link " + current + " cannot be read";
            return std::nullopt;
        }
        std::string next(link, static_cast<size_t>(length));
        current = next[0] == '/' ? next : DirectoryOf(current) + "/" + next;
    }
    error = path + ": " + strerror(ELOOP);
    return std::nullopt;
}

// Why this user may not write path (W_OK against the effective ids, as the write is made).
std::optional<std::string> AccessRefusal(const std::string& path, const std::string& what) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        return std::nullopt;
    }
    if (errno == EROFS) {
        return what + " is on a read-only file system";
    }
    if (errno == EACCES || errno == EPERM) {
        return what + " may not be written by this user (permission denied)";
    }
    return what + ": " + strerror(errno);
}

}  // namespace

WholeFile ReadWholeFile(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return {WholeFile::State::Missing, "", path + ": no such file"};
        }
        return Refused(path, CannotRead(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused(path, NotRegularFileText(status.st_mode));
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Refused(path, CannotRead(errno));
    }
    WholeFile read{WholeFile::State::Read, "", ""};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        read = Refused(
            path, S_ISREG(status.st_mode) ? CannotRead(errno) : NotRegularFileText(status.st_mode));
    }
    // One byte past the limit tells a file at the limit from a larger one, also when the file
    // grows while it is read.
    char chunk[65536];
    while (read.state == WholeFile::State::Read) {
        ssize_t count = ::read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            read = Refused(path, CannotRead(errno));
        } else if (count == 0) {
            break;
        } else if (read.bytes.size() + static_cast<size_t>(count) > VKBCTL_PROFILE_FILE_LIMIT) {
            read =
                Refused(path, "is larger than " + std::to_string(VKBCTL_PROFILE_FILE_LIMIT >> 20) +
                                  " MiB, more than a profile file holds; not read");
        } else {
            read.bytes.append(chunk, static_cast<size_t>(count));
        }
    }
    close(fd);
    return read;
}

std::optional<std::string> WriteRefusal(const std::string& path) {
    std::string error;
    std::optional<std::string> target = WriteTarget(path, error);
    if (!target) {
        return error;
    }
    struct stat status;
    const bool exists = stat(target->c_str(), &status) == 0;
    const std::string about = *target == path ? "" : " (through a symbolic link)";
    if (!exists && *target != path) {
        return path + ": is a symbolic link to no file (" + *target +
               "); no file is made through a link";
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return path + ": " + NotRegularFileText(status.st_mode) + about;
    }
    if (exists) {
        if (std::optional<std::string> refusal = AccessRefusal(*target, "the file" + about)) {
            return path + ": " + *refusal;
        }
    }
    const std::string directory = DirectoryOf(*target);
    if (std::optional<std::string> refusal =
            AccessRefusal(directory, "its directory " + directory)) {
        return path + ": " + *refusal;
    }
    return std::nullopt;
}

namespace {

// Whether source, read before the lock was had, is the file target and no longer holds the
// bytes read: another writer changed it since, and a replace made from those bytes would
// undo that change. Called under the lock, which keeps the file as it is now.
bool ChangedSinceRead(const std::string& target, const WholeFileSource& source) {
    std::string ignored;
    std::optional<std::string> read = WriteTarget(source.path, ignored);
    struct stat readStatus;
    struct stat targetStatus;
    const bool same =
        (read && *read == target) ||
        (stat(source.path.c_str(), &readStatus) == 0 && stat(target.c_str(), &targetStatus) == 0 &&
         readStatus.st_dev == targetStatus.st_dev && readStatus.st_ino == targetStatus.st_ino);
    if (!same) {
        return false;
    }
    WholeFile now = ReadWholeFile(target);
    return now.state != WholeFile::State::Read || now.bytes != source.bytes;
}

}  // namespace

bool ReplaceWholeFile(const std::string& path, std::string_view bytes,
                      const WholeFileSource& source, std::string& error) {
    std::optional<std::string> target = WriteTarget(path, error);
    if (!target) {
        return false;
    }
    WritersLock lock;
    if (std::optional<std::string> refusal = lock.Take(DirectoryOf(*target), NameOf(*target))) {
        error = path + ": " + *refusal + "; nothing written";
        return false;
    }
    if (ChangedSinceRead(*target, source)) {
        error = path + ": another writer changed it after it was read; nothing written";
        return false;
    }
    // Named after the file, whose name is cut where the whole would be too long for a name.
    constexpr char kTemporarySuffix[] = ".vkbctl.XXXXXX";
    std::string temporary = DirectoryOf(*target) + "/" +
                            NameOf(*target).substr(0, NAME_MAX - strlen(kTemporarySuffix)) +
                            kTemporarySuffix;
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        error = "cannot write beside " + *target + ": " + strerror(errno);
        return false;
    }
    // A new file gets the usual mode for new files; a replaced one keeps its own bits, and
    // its owner where this user may give files away (only a privileged one may).
    struct stat status;
    const bool replacing = stat(target->c_str(), &status) == 0;
    mode_t mask = umask(0);
    umask(mask);
    bool kept = fchmod(descriptor, replacing ? (status.st_mode & 07777) : (0666 & ~mask)) == 0;
    if (kept && replacing && (status.st_uid != geteuid() || status.st_gid != getegid())) {
        (void)!fchown(descriptor, status.st_uid, status.st_gid);
    }
    size_t written = 0;
    while (kept && written < bytes.size()) {
        ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        kept = count > 0;
        written += kept ? static_cast<size_t>(count) : 0;
    }
    kept = kept && fsync(descriptor) == 0;
    kept = close(descriptor) == 0 && kept;
    if (!kept || rename(temporary.c_str(), target->c_str()) != 0) {
        error = "cannot write " + path + ": " + strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string WritersLockText() {
    return "A write takes the lock by which the library's writes of the file take turns "
           "(vkbcore-profile(5)), waiting for another writer at most " +
           WritersLockWaitText() +
           ", and does not replace a file that another writer changed after vkbctl read it "
           "(a scramble or unscramble of a file onto itself). ";
}

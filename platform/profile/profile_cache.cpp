// The parsed-file cache, and reading a file whole under a stable stamp.
#include "platform/profile/profile_cache.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/profile/descriptor.h"
#include "platform/profile/file_calls.h"
#include "platform/profile/per_process.h"
#include "platform/thread_end.h"

namespace vkbplatform {

namespace {

int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampOf(const struct stat& status) {
    FileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = Nanoseconds(status.st_mtim);
    stamp.changed = Nanoseconds(status.st_ctim);
    return stamp;
}

// A file's times advance in ticks of the kernel's coarse clock (a few milliseconds) on
// most file systems, in whole seconds (or two) on some; times with no fraction of a second
// at all are taken to come from one of the latter.
constexpr int64_t kFineTick = 20 * 1000000LL;
constexpr int64_t kCoarseTick = 2 * 1000000000LL;

}  // namespace

constinit thread_local ProfilePin* CurrentPin __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

thread_local bool CurrentPinEnded = false;

}  // namespace

ProfilePin* ThisThreadsPin() {
    return ThisThreads(CurrentPin, CurrentPinEnded);
}

// The pin is the thread's until here (thread_end.h, step 3); a read after it checks its file.
void EndProfilePin() {
    CurrentPinEnded = true;
    delete std::exchange(CurrentPin, nullptr);
}

int64_t WallClockNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool StampOfPath(const char* path, FileStamp* stamp) {
    struct stat status;
    if (Files.fstatat(AT_FDCWD, path, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    *stamp = StampOf(status);
    return true;
}

bool StampIsSettled(const FileStamp& stamp, int64_t readAt) {
    const bool wholeSeconds = stamp.modified % 1000000000 == 0 && stamp.changed % 1000000000 == 0;
    const int64_t newest = std::max(stamp.modified, stamp.changed);
    return newest + (wholeSeconds ? kCoarseTick : kFineTick) < readAt;
}

bool ReadWholeFile(const char* path, FileContent* content) {
    struct stat named;
    if (Files.fstatat(AT_FDCWD, path, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    const int follow = S_ISLNK(named.st_mode) ? 0 : O_NOFOLLOW;
    Descriptor fd(
        Files.openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow, 0));
    return fd.Get() >= 0 && ReadWholeDescriptor(fd.Get(), content);
}

bool ReadWholeDescriptor(int fd, FileContent* content) {
    bool done = false;
    // A file written in place while it is read shows a different stamp after the read than
    // before; such a read is taken again, a few times at most.
    for (int attempt = 0; attempt < 4 && !done; ++attempt) {
        struct stat before;
        struct stat after;
        content->readAt = WallClockNow();
        if (Files.fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
            break;
        }
        content->text.resize(static_cast<size_t>(before.st_size));
        size_t filled = 0;
        bool failed = false;
        for (;;) {
            if (filled == content->text.size()) {
                content->text.resize(filled + 4096);  // the file may have grown
            }
            ssize_t got = Files.pread(fd, content->text.data() + filled,
                                      content->text.size() - filled, static_cast<off_t>(filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        content->text.resize(filled);
        if (failed || Files.fstat(fd, &after) != 0) {
            break;
        }
        content->stamp = StampOf(after);
        done = StampOf(before) == content->stamp && static_cast<off_t>(filled) == after.st_size;
    }
    return done;
}

ProfileCache& ProfileCache::Instance() {
    return PerProcess<ProfileCache>::Instance();
}

std::shared_ptr<const ProfileText> ProfileCache::Get(const char* path, uint64_t generation,
                                                     uint64_t* validIn) {
    std::shared_ptr<const ProfileText> current;
    *validIn = 0;
    Find(path, generation, [&](const std::shared_ptr<const ProfileText>& text, uint64_t valid) {
        current = text;
        *validIn = valid;
    });
    return current;
}

std::shared_ptr<const ProfileText> ProfileCache::Reload(const char* path) {
    FileContent content;
    if (!ReadWholeFile(path, &content)) {
        return nullptr;
    }
    std::shared_ptr<const ProfileText> text;
    {
        // An entry whose stamp was not yet trusted usually still holds these very bytes;
        // then its parse is kept.
        std::shared_lock<std::shared_mutex> hold(mutex_);
        auto found = entries_.find(std::string_view(path));
        if (found != entries_.end() && found->second.text->Text() == content.text) {
            text = found->second.text;
        }
    }
    if (!text) {
        text = std::make_shared<const ProfileText>(std::move(content.text));
    }
    Store(path, text, content.stamp, content.readAt);
    return text;
}

void ProfileCache::Store(std::string_view path, std::shared_ptr<const ProfileText> text,
                         const FileStamp& stamp, int64_t readAt) {
    Entry entry;
    entry.stamp = stamp;
    entry.settled = StampIsSettled(stamp, readAt);
    entry.text = std::move(text);
    std::unique_lock<std::shared_mutex> hold(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end()) {
        found->second = std::move(entry);
        return;
    }
    if (entries_.size() >= kCapacity) {
        entries_.erase(entries_.begin());
    }
    entries_.emplace(std::string(path), std::move(entry));
}

}  // namespace vkbplatform

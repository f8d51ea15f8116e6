// The cache of parsed profile files behind every profile read.
//
// Keyed by the path text as the caller gave it; a call stats that path and uses the
// cached parse only when the file's identity and change stamp (device, inode, size,
// modification and change times in nanoseconds) are those it was read with. A call that
// finds the file's entry checked so within the current generation of ProfileWatch (nothing
// watched has changed since) uses the parse without the stat. A stamp so
// recent that a change in the same clock tick could leave it unchanged is not trusted: such
// an entry is read again and compared byte for byte until its stamp is old enough (the
// racy-timestamp problem). The writer stores what it wrote, so a write is read back from
// memory.
//
// Thread-safe: lookups share one lock, replacements take it alone; parses are immutable and
// shared, so a reader may go on using one after the entry is replaced. Nothing on the path
// of a trusted hit allocates. A forked child starts with an empty cache of its own (the
// parent's lock may be held there by a thread that does not exist).
//
// A thread may hold its reads of one file to one version of it (VkbBeginProfileRead): the
// parse found by one check is kept in the thread's ProfilePin, and the reads of that file
// until VkbEndProfileRead use it without checking again.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/profile/profile_text.h"
#include "platform/profile/profile_watch.h"

namespace vkbplatform {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file the path names (links followed); false for anything else.
bool StampOfPath(const char* path, FileStamp* stamp);

// A file's bytes with the stamp they were read under, and the time just before the read.
struct FileContent {
    std::string text;
    FileStamp stamp;
    int64_t readAt = 0;
};

// Reads the whole regular file; false when it cannot be read or keeps changing underneath.
// The file is opened without blocking and without following a last symbolic link that was
// not there when the path was examined just before, and read only if the descriptor it
// gives is a regular file: a FIFO or a device put in its place is a file that cannot be read.
bool ReadWholeFile(const char* path, FileContent* content);
// The same for a file already open.
bool ReadWholeDescriptor(int fd, FileContent* content);

// Whether content read at readAt can be trusted to be all that a file with this stamp holds.
bool StampIsSettled(const FileStamp& stamp, int64_t readAt);

// The wall-clock time in nanoseconds, the clock that file times are taken from.
int64_t WallClockNow();

// The version of one file that this thread's reads are held to; see VkbBeginProfileRead.
// The last pinned parse stays after its scope, with the ProfileWatch generation in which it
// was found valid, so that the next scope on the same file takes it again after one check of
// the watch, without the shared cache. Generations never repeat, a forked child's included.
struct ProfilePin {
    int depth = 0;                  // begins not yet ended
    bool active = false;            // within a scope whose begin found path (present or not)
    const char* pointer = nullptr;  // the name as the begin was given it
    std::string path;
    std::shared_ptr<const ProfileText> text;  // null: no readable file
    uint64_t validIn = 0;                     // 0: to be checked again

    // Whether a read of path within the scope names the pinned file: the same text, which
    // within one scope the same pointer is taken to hold.
    bool Holds(const char* name) const { return active && (name == pointer || path == name); }
};
// The calling thread's pin: null until its first read scope (ThisThreadsPin() makes it),
// and again once the thread has ended it (EndProfilePin, thread_end.h). A plain pointer,
// declared constinit, so that a read looks at it without the thread-local initialisation
// check (which another file's use of an extern thread_local otherwise makes).
extern constinit thread_local ProfilePin* CurrentPin __attribute__((tls_model("initial-exec")));
// The calling thread's pin, made on first need; null once the thread has ended it or when
// memory runs out (the scope then does nothing and each read checks its file).
ProfilePin* ThisThreadsPin();

class ProfileCache {
  public:
    static ProfileCache& Instance();

    // In a child, an empty cache in place of the parent's (see PerProcess).
    explicit ProfileCache(ProfileCache* parent) : beforeFork_(parent) {}

    // Calls reader(const ProfileText&) with the current parse of the file and returns true,
    // or returns false without calling it when the path names no readable regular file.
    // Within this thread's pin of the file, the pinned parse.
    template <typename Reader>
    bool Read(const char* path, Reader&& reader);

    // The current parse of the file, or null when the path names no readable regular file.
    // generation is what ProfileWatch::Current() has just returned; *validIn gets the
    // generation in which the parse stays current, 0 if none.
    std::shared_ptr<const ProfileText> Get(const char* path, uint64_t generation,
                                           uint64_t* validIn);

    // Records the parse of what a writer has just put at path, under the stamp and read
    // time it observed.
    void Store(std::string_view path, std::shared_ptr<const ProfileText> text,
               const FileStamp& stamp, int64_t readAt);

  private:
    struct Entry {
        FileStamp stamp;
        bool settled = false;
        std::shared_ptr<const ProfileText> text;
        // The ProfileWatch generation in which a stat last found this stamp, 0 for none.
        // Written under the shared lock by any reader that checked, hence atomic.
        std::atomic<uint64_t> checkedIn{0};

        Entry() = default;
        Entry(Entry&& other) noexcept { *this = std::move(other); }
        Entry& operator=(Entry&& other) noexcept {
            stamp = other.stamp;
            settled = other.settled;
            text = std::move(other.text);
            checkedIn.store(other.checkedIn.load(std::memory_order_relaxed),
                            std::memory_order_relaxed);
            return *this;
        }
    };
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>()(path);
        }
    };

    // At most this many files are kept; beyond it an arbitrary entry makes room.
    static constexpr size_t kCapacity = 64;

    // Guards entries_. Held shared for a lookup and the reader's copy of its result,
    // exclusively to insert or replace an entry; never across file access.
    std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry, PathHash, std::equal_to<>> entries_;

    // The parent's, in a child: abandoned, kept reachable.
    [[maybe_unused]] ProfileCache* beforeFork_ = nullptr;

    std::shared_ptr<const ProfileText> Reload(const char* path);
    // Calls found(const std::shared_ptr<const ProfileText>&, uint64_t validIn) with the
    // current parse (under the shared lock, or a parse just read) and the generation in which
    // it stays current (0: none); false when there is no readable file. generation is what
    // ProfileWatch::Current() has just returned.
    template <typename Found>
    bool Find(const char* path, uint64_t generation, Found&& found);
};

template <typename Reader>
bool ProfileCache::Read(const char* path, Reader&& reader) {
    if (path == nullptr) {
        return false;
    }
    if (const ProfilePin* pin = CurrentPin; pin != nullptr && pin->Holds(path)) {
        if (!pin->text) {
            return false;
        }
        reader(*pin->text);
        return true;
    }
    return Find(path, ProfileWatch::Instance().Current(),
                [&](const std::shared_ptr<const ProfileText>& text, uint64_t) { reader(*text); });
}

template <typename Found>
bool ProfileCache::Find(const char* path, uint64_t generation, Found&& found) {
    ProfileWatch& watch = ProfileWatch::Instance();
    if (generation != 0) {
        std::shared_lock<std::shared_mutex> hold(mutex_);
        auto entry = entries_.find(std::string_view(path));
        if (entry != entries_.end() && entry->second.settled &&
            entry->second.checkedIn.load(std::memory_order_acquire) == generation) {
            found(entry->second.text, generation);
            return true;
        }
    }
    // Watched before the stat, so that a change after the stat ends the generation.
    uint64_t watched = watch.Watch(path);
    FileStamp stamp;
    if (!StampOfPath(path, &stamp)) {
        return false;
    }
    {
        std::shared_lock<std::shared_mutex> hold(mutex_);
        auto entry = entries_.find(std::string_view(path));
        if (entry != entries_.end() && entry->second.settled && entry->second.stamp == stamp) {
            entry->second.checkedIn.store(watched, std::memory_order_release);
            found(entry->second.text, watched);
            return true;
        }
    }
    std::shared_ptr<const ProfileText> text = Reload(path);
    if (!text) {
        return false;
    }
    found(text, uint64_t{0});
    return true;
}

}  // namespace vkbplatform

// Fault injection in the profile store: every file system call of a write, made to fail in
// turn. A write whose call fails before its rename fails and leaves the file exactly as it
// was, with no temporary file and no lock held; a failure after the rename (the directory's
// sync, the closes) cannot undo it, and the write succeeds. A read or a write that fails
// part way gives back what it opened.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/allocation_count.h"
#include "support/file_calls_override.h"
#include "support/process_usage.h"
#include "support/profile_read.h"
#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

using vkbplatform::FileCalls;
using vkbplatform::FileCallsOriginal;

// The calls made so far in this write, by name, and the one to fail (-1: none).
std::vector<const char*> Made;
int FailAt = -1;

template <auto Member>
struct Faulty;

// Counts the call; the one at FailAt fails with EIO without doing anything, except a close,
// which on this system gives the descriptor back even when it reports an error.
template <typename Result, typename... Arguments, Result (*FileCalls::*Member)(Arguments...)>
struct Faulty<Member> {
    static const char* name;
    static Result Call(Arguments... arguments) {
        const bool fail = static_cast<int>(Made.size()) == FailAt;
        Made.push_back(name);
        if (fail) {
            if (std::string(name) == "close") {
                (FileCallsOriginal().*Member)(arguments...);
            }
            errno = EIO;
            return static_cast<Result>(-1);
        }
        return (FileCallsOriginal().*Member)(arguments...);
    }
};
template <typename Result, typename... Arguments, Result (*FileCalls::*Member)(Arguments...)>
const char* Faulty<Member>::name = "";

template <auto Member>
void Install(FileCalls& calls, const char* name) {
    Faulty<Member>::name = name;
    calls.*Member = &Faulty<Member>::Call;
}

void InstallAll(FileCalls& calls) {
    Install<&FileCalls::openat>(calls, "openat");
    Install<&FileCalls::close>(calls, "close");
    Install<&FileCalls::pread>(calls, "pread");
    Install<&FileCalls::write>(calls, "write");
    Install<&FileCalls::fsync>(calls, "fsync");
    Install<&FileCalls::fstat>(calls, "fstat");
    Install<&FileCalls::fstatat>(calls, "fstatat");
    Install<&FileCalls::readlinkat>(calls, "readlinkat");
    Install<&FileCalls::faccessat>(calls, "faccessat");
    Install<&FileCalls::fchmod>(calls, "fchmod");
    Install<&FileCalls::fchown>(calls, "fchown");
    Install<&FileCalls::renameat>(calls, "renameat");
    Install<&FileCalls::unlinkat>(calls, "unlinkat");
    Install<&FileCalls::flock>(calls, "flock");
    Install<&FileCalls::inotify_init1>(calls, "inotify_init1");
    Install<&FileCalls::inotify_add_watch>(calls, "inotify_add_watch");
    Install<&FileCalls::poll>(calls, "poll");
    Install<&FileCalls::read>(calls, "read");
}

bool LockIsFree(const std::string& lockFile) {
    int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(ProfileFaults, EveryFailingCallOfAWriteLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string file = dir.Join("faults.ini");
    const std::string original = "; kept\n[s]\nk=old\nother=1\n";
    struct Case {
        const char* what;
        const char* key;
        const char* text;
        bool fileExists;
    };
    const Case cases[] = {
        {"value changed", "k", "new", true},
        {"key deleted", "k", nullptr, true},
        {"file made", "k", "new", false},
    };
    FileCallsOverride override;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reset = [&] {
            std::filesystem::remove(file);
            if (c.fileExists) {
                WriteFileBytes(file, original);
                ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            }
        };
        // A write with no failure, to learn its calls and its result.
        reset();
        override.Calls() = FileCallsOriginal();
        ASSERT_EQ(ReadProfileValue(file, "s", "k"), c.fileExists ? "old" : "<default>");
        InstallAll(override.Calls());
        Made.clear();
        FailAt = -1;
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", c.text, file.c_str()));
        const std::vector<const char*> calls = Made;
        const std::string written = ReadFileBytes(file);
        const auto rename = std::find_if(calls.begin(), calls.end(), [](const char* name) {
            return std::string(name) == "renameat";
        });
        ASSERT_NE(rename, calls.end());
        const int renameAt = static_cast<int>(rename - calls.begin());

        for (int at = 0; at < static_cast<int>(calls.size()); ++at) {
            SCOPED_TRACE(testing::Message() << "call " << at << " (" << calls[at] << ") fails");
            override.Calls() = FileCallsOriginal();
            reset();
            InstallAll(override.Calls());
            Made.clear();
            FailAt = at;
            const bool ok = WritePrivateProfileStringA("s", "k", c.text, file.c_str()) != 0;
            FailAt = -1;
            override.Calls() = FileCallsOriginal();
            if (at <= renameAt) {
                EXPECT_FALSE(ok);
                if (c.fileExists) {
                    EXPECT_EQ(ReadFileBytes(file), original);
                    EXPECT_EQ(FileMode(file), 0640u);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(file));
                }
                EXPECT_EQ(ReadProfileValue(file, "s", "k"), c.fileExists ? "old" : "<default>");
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(ReadFileBytes(file), written);
            }
            // Nothing left but the file and its lock, which is free.
            for (const std::string& name : DirectoryNames(dir.Path())) {
                EXPECT_TRUE(name == "faults.ini" || name == "faults.ini.lock") << name;
            }
            EXPECT_TRUE(LockIsFree(dir.Join("faults.ini.lock")));
        }
    }
}

// fstat of a regular file that says it holds more than any memory can: the read's buffer
// for it cannot be had.
int FstatOfAnEndlessFile(int fd, struct stat* status) {
    const int result = FileCallsOriginal().fstat(fd, status);
    if (result == 0 && S_ISREG(status->st_mode)) {
        status->st_size = std::numeric_limits<off_t>::max();
    }
    return result;
}

TEST(ProfileFaults, AReadThatCannotHoldTheFileGivesBackItsDescriptor) {
    TempDir dir;
    const std::string file = dir.Join("endless.ini");
    const std::string other = dir.Join("other.ini");
    WriteFileBytes(file, "[s]\nk=v\n");
    WriteFileBytes(other, "[s]\nk=w\n");
    // The first read sets up what every later one shares (the watch's queue).
    ASSERT_EQ(ReadProfileValue(other, "s", "k"), "w");
    FileCallsOverride override;
    override.Calls().fstat = FstatOfAnEndlessFile;
    const long before = OpenDescriptors();
    for (int read = 0; read < 8; ++read) {
        EXPECT_EQ(ReadProfileValue(file, "s", "k"), "<default>");
    }
    EXPECT_EQ(OpenDescriptors(), before);
    override.Calls() = FileCallsOriginal();
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "v");
}

// openat that, once a lock file is open, lets this thread make StarveAfter more allocations
// and fails every later one: the write runs out of memory part way, from the writer's place
// in the lock's queue on (with none spared, that place cannot be had).
long StarveAfter = 0;
int OpenThenStarveAfter(int directory, const char* path, int flags, mode_t mode) {
    const int fd = FileCallsOriginal().openat(directory, path, flags, mode);
    if (fd >= 0 && std::string_view(path).ends_with(".lock")) {
        vkbtest::FailAllocationsOnThisThread(true, StarveAfter);
    }
    return fd;
}

TEST(ProfileFaults, AWriterWithoutMemoryForItsPlaceInTheQueueGivesBackTheLockFile) {
    TempDir dir;
    const std::string file = dir.Join("starved.ini");
    // The first write sets up what every later one shares (the lock's queues).
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "old", file.c_str()));
    FileCallsOverride override;
    override.Calls().openat = OpenThenStarveAfter;
    StarveAfter = 0;
    const long before = OpenDescriptors();
    for (int write = 0; write < 8; ++write) {
        const bool written = WritePrivateProfileStringA("s", "k", "new", file.c_str()) != 0;
        vkbtest::FailAllocationsOnThisThread(false);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    override.Calls() = FileCallsOriginal();
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "old");
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", file.c_str()));
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "new");
}

// Each allocation from the lock file's opening on fails in turn, until the write needs none
// of those that fail: a write that fails leaves nothing allocated (no entry of the lock's
// queues, which the next writer of the file would otherwise have to take over) and no
// descriptor behind, and the file as it was.
TEST(ProfileFaults, AWriteThatRunsOutOfMemoryPartWayLeavesNothingAllocated) {
    TempDir dir;
    const std::string file = dir.Join("starved.ini");
    // The first write sets up what every later one shares (the lock's queues, the caches).
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "old", file.c_str()));
    ASSERT_EQ(ReadProfileValue(file, "s", "k"), "old");
    FileCallsOverride override;
    override.Calls().openat = OpenThenStarveAfter;
    const long descriptors = OpenDescriptors();
    bool written = false;
    for (StarveAfter = 0; StarveAfter < 64 && !written; ++StarveAfter) {
        const long live = vkbtest::LiveAllocations();
        written = WritePrivateProfileStringA("s", "k", "new", file.c_str()) != 0;
        vkbtest::FailAllocationsOnThisThread(false);
        if (!written) {
            EXPECT_EQ(vkbtest::LiveAllocations(), live) << StarveAfter << " allocations spared";
            EXPECT_EQ(OpenDescriptors(), descriptors) << StarveAfter << " allocations spared";
            EXPECT_EQ(ReadProfileValue(file, "s", "k"), "old")
                << StarveAfter << " allocations spared";
        }
    }
    EXPECT_TRUE(written) << "no write succeeded with 63 allocations spared";
    // The write that succeeded is read back, also when its text could not be cached.
    override.Calls() = FileCallsOriginal();
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "new");
}

}  // namespace

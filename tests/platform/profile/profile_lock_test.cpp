// The profile writers' lock: a writer that cannot have it gives up after VKB_PROFILE_LOCK_WAIT
// by the clock, asleep meanwhile rather than asking again and again, and the writers of one
// process waiting for it get it in the order they asked.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/file_calls_override.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "vkbplatform.h"

namespace {

using vkbplatform::FileCallsOriginal;

std::atomic<int> FlockCalls{0};
int CountedFlock(int fd, int operation) {
    ++FlockCalls;
    return FileCallsOriginal().flock(fd, operation);
}

// Holds the lock of a profile as another writer would, until it goes.
class ForeignHolder {
  public:
    explicit ForeignHolder(const std::string& lockFile) {
        fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    ~ForeignHolder() { Release(); }
    void Release() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

TEST(ProfileLock, AWaitEndsAfterTheLockWaitAsleep) {
    TempDir dir;
    const std::string file = dir.Write("held.ini", "[s]\nk=1\n");
    ForeignHolder holder(file + ".lock");
    FileCallsOverride override;
    override.Calls().flock = CountedFlock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", file.c_str()));
    const auto waited = std::chrono::steady_clock::now() - start;
    const auto lockWait = std::chrono::milliseconds(VKB_PROFILE_LOCK_WAIT);
    EXPECT_GE(waited, lockWait);
    EXPECT_LT(waited, 3 * lockWait);
    // Woken by the holder's close or a backstop of a tenth of a second, not every moment.
    EXPECT_LT(FlockCalls.load(), 1000);
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=1\n");
    holder.Release();
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", file.c_str()));
}

std::atomic<int> NoticeReads{0};
ssize_t FailingRead(int, void*, size_t) {
    ++NoticeReads;
    errno = EIO;
    return -1;
}

// A close notice that cannot be taken from the queue would end every poll at once, and the
// wait would spin on the flock until the holder lets go; it sleeps by the clock instead.
TEST(ProfileLock, AWaitWhoseNoticesCannotBeReadStillSleeps) {
    TempDir dir;
    const std::string file = dir.Write("unread.ini", "[s]\nk=1\n");
    const std::string lockFile = file + ".lock";
    ForeignHolder holder(lockFile);
    FileCallsOverride override;
    FlockCalls = 0;
    override.Calls().flock = CountedFlock;
    override.Calls().read = FailingRead;
    std::atomic<bool> written{false};
    std::thread writer([&] { written = WritePrivateProfileStringA("s", "k", "2", file.c_str()); });
    // The second try for the flock comes after the watch is set: a close from then on is
    // noticed.
    EXPECT_TRUE(vkbtest::WaitUntil([] { return FlockCalls.load() >= 2; }, std::chrono::seconds(5)));
    close(open(lockFile.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(vkbtest::WaitUntil([] { return NoticeReads.load() >= 1; }, std::chrono::seconds(5)))
        << "the notice is read through the table";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    holder.Release();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_LT(FlockCalls.load(), 1000) << "half a second asleep between tries, not spinning";
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=2\n");
}

// Which writer (by its index) renamed its file into place, in order.
std::vector<int> Renames;
thread_local int WriterIndex = -1;
std::atomic<int> LockOpens{0};

int RecordingRename(int from, const char* fromName, int to, const char* toName) {
    Renames.push_back(WriterIndex);  // under the lock: one writer at a time
    return FileCallsOriginal().renameat(from, fromName, to, toName);
}

int CountingOpen(int directory, const char* path, int flags, mode_t mode) {
    int fd = FileCallsOriginal().openat(directory, path, flags, mode);
    if (std::string(path).find(".lock") != std::string::npos) {
        ++LockOpens;
    }
    return fd;
}

TEST(ProfileLock, WritersOfOneProcessGetItInTheOrderTheyAsked) {
    TempDir dir;
    const std::string file = dir.Write("queue.ini", "[s]\n");
    ForeignHolder holder(file + ".lock");
    FileCallsOverride override;
    override.Calls().renameat = RecordingRename;
    override.Calls().openat = CountingOpen;
    constexpr int kWriters = 6;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int index = 0; index < kWriters; ++index) {
        const int opened = LockOpens.load();
        writers.emplace_back([&, index] {
            WriterIndex = index;
            std::string key = "k";
            key += std::to_string(index);
            if (!WritePrivateProfileStringA("s", key.c_str(), "v", file.c_str())) {
                ++failures;
            }
        });
        // Started one after the other: each has opened the lock file (or had 10 seconds to)
        // and has had a moment to join the queue before the next starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (LockOpens.load() == opened && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_NE(LockOpens.load(), opened) << "writer " << index << " never opened the lock";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    holder.Release();
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::vector<int> expected;
    for (int index = 0; index < kWriters; ++index) {
        expected.push_back(index);
    }
    EXPECT_EQ(Renames, expected);
}

}  // namespace

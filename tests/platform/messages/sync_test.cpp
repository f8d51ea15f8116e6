// The stand-in's events, waits, thread starter, thread priorities and handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/message_loop.h"

namespace {

using namespace std::chrono_literals;

// Linux lists each live thread of the process as a directory under /proc/self/task, named by its
// kernel thread id, so `stat` succeeds only while the thread exists. The check therefore relies on
// thread ids being kernel ids, and sees threads of this process only.
bool ThreadExists(unsigned id) {
    struct stat info;
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

TEST(Events, ManualResetStaysSetUntilResetAndAutoResetLetsOneWaiterThrough) {
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The second argument chooses manual reset and the third the initial state, so this one resets
    // itself and starts out set, the reverse of `manual` on both counts.
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // Repeated on purpose: the wait before it must not have used up the signal.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);  // made signalled
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);   // and the wait reset it

    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
}

TEST(Events, AWaitEndsWhenAnotherThreadSetsTheEventAndRunsOutOtherwise) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a loaded machine may wake the waiter much later than
    // 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);

    std::thread setter([event] {
        std::this_thread::sleep_for(20ms);
        SetEvent(event);
    });
    // It does not matter whether the setter runs before or during this wait, because a
    // manual-reset event stays set. The 10 seconds only keep a lost wakeup from hanging the test.
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

TEST(Events, NamedEventsAreNotProvided) {
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "name"), nullptr);
}

TEST(Handles, AClosedOrMadeUpHandleFailsEverywhere) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    HANDLE madeUp = reinterpret_cast<HANDLE>(uintptr_t{0x7FFF0000});
    // For `event` the last call in the loop is a second close of the same handle, which must be
    // refused like the others.
    for (HANDLE handle : {event, madeUp, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(SetEvent(handle)) << handle;
        EXPECT_FALSE(ResetEvent(handle)) << handle;
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << handle;
        EXPECT_FALSE(SetThreadPriority(handle, THREAD_PRIORITY_NORMAL)) << handle;
        EXPECT_FALSE(CloseHandle(handle)) << handle;
    }
    // A new object never gets the closed handle back.
    HANDLE next = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(next, event);
    CloseHandle(next);
}

// Shared between a test and the thread it starts. `release` must be set before the start. The
// thread writes `window` first and `ranOn` last, so whoever reads a nonzero `ranOn` may read the
// plain `window` field too. It lives on the test's stack and must outlast the thread's use of it.
struct Started {
    std::atomic<DWORD> ranOn{0};
    HANDLE release = nullptr;
    HWND window = nullptr;
};

unsigned WINAPI StartedBody(void* argument) {
    auto* started = static_cast<Started*>(argument);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "ThreadStartTest";
    RegisterClassA(&windowClass);
    started->window = CreateWindowExA(0, "ThreadStartTest", nullptr, 0, 0, 0, 0, 0, nullptr,
                                      nullptr, nullptr, nullptr);
    started->ranOn = GetCurrentThreadId();
    // Returns afterwards without destroying the window, which leaves that to the thread's end, the
    // very thing the test looks at.
    WaitForSingleObject(started->release, 10000);
    return 0;
}

TEST(ThreadStart, TheHandleIsSignalledOnlyOnceTheThreadAndItsWindowsAreGone) {
    Started started;
    started.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    auto handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, StartedBody, &started, 0, &id));
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return started.ranOn.load() != 0; }));
    EXPECT_EQ(started.ranOn.load(), id);
    EXPECT_TRUE(IsWindow(started.window));

    EXPECT_EQ(WaitForSingleObject(handle, 20), WAIT_TIMEOUT);  // still running
    SetEvent(started.release);
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    // Checked once, without polling: the windows must already be gone when the handle is
    // signalled.
    EXPECT_FALSE(IsWindow(started.window));
    EXPECT_EQ(vkbtest::AllWindowsOwnedBy(id), 0);
    // Waitable for as long as it is not closed, and nothing more can be done to the thread.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(SetThreadPriority(handle, THREAD_PRIORITY_NORMAL));
    // Polled, unlike the window checks, because the kernel's entry for the thread may outlast the
    // signal by a moment.
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return !ThreadExists(id); }));
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    CloseHandle(started.release);
    UnregisterClassA("ThreadStartTest", nullptr);
}

// The argument is the event handle itself, not a pointer to one, so nothing has to stay alive for
// the thread but the event.
unsigned WINAPI WaitForRelease(void* argument) {
    WaitForSingleObject(static_cast<HANDLE>(argument), 10000);
    return 0;
}

TEST(ThreadStart, ClosingTheHandleLeavesTheThreadRunning) {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    auto handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForRelease, release, 0, &id));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(CloseHandle(handle));
    // The thread cannot have finished yet, short of its 10 second limit, as `release` is still
    // unset.
    EXPECT_TRUE(ThreadExists(id));
    SetEvent(release);
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return !ThreadExists(id); }));
    // Closed only after the thread has gone, since the thread waits on it.
    CloseHandle(release);
}

TEST(ThreadStart, OnlyARunningStartIsProvided) {
    unsigned id = 123;
    EXPECT_EQ(_beginthreadex(nullptr, 0, WaitForRelease, nullptr, 4 /* suspended */, &id), 0u);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, &id), 0u);
    // Neither refused start may write the id, so the initial 123 is still there.
    EXPECT_EQ(id, 123u);
}

TEST(ThreadPriority, KnownValuesOnLiveThreadsOnly) {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitForRelease, release, 0, nullptr));
    ASSERT_NE(handle, nullptr);
    // Lowering is always allowed; whether raising is depends on the process's privileges.
    EXPECT_TRUE(SetThreadPriority(handle, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_TRUE(SetThreadPriority(handle, THREAD_PRIORITY_IDLE));
    // The thread is still held by `release` here, so it is the value that is refused, not an ended
    // thread.
    EXPECT_FALSE(SetThreadPriority(handle, 3));
    EXPECT_FALSE(SetThreadPriority(release, THREAD_PRIORITY_NORMAL));  // not a thread
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    CloseHandle(handle);
    CloseHandle(release);
}

}  // namespace

// Test helpers for code that needs a message loop: pumping the calling thread for a bounded
// time, and a thread that runs a message loop until it is told to quit.
#pragma once

#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "vkbcore.h"

namespace vkbtest {

using namespace std::chrono_literals;

// Dispatches the calling thread's messages until done() or the timeout; done()'s last answer.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    MSG msg;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        bool any = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
            any = true;
        }
        if (!any) {
            std::this_thread::sleep_for(200us);
        }
    }
    return true;
}

// Dispatches the calling thread's messages for the whole of `time`: room for what must not
// happen (a timer that should be gone) to show itself.
inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

// Dispatches whatever is queued for the calling thread now.
inline int PumpPending() {
    MSG msg;
    int count = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
        ++count;
    }
    return count;
}

// Dispatches whatever is queued for the calling thread now, as a client's loop that catches
// around DispatchMessageA does; the number of exceptions of type Thrown that the dispatches
// let out. (Only the stand-in's dispatch lets one through.)
template <class Thrown>
int PumpPendingCatching() {
    MSG msg;
    int caught = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        try {
            DispatchMessageA(&msg);
        } catch (const Thrown&) {
            ++caught;
        }
    }
    return caught;
}

// A thread that runs `setup` and then a GetMessageA loop until WM_QUIT. Stop() posts
// WM_QUIT and joins.
class LoopThread {
  public:
    explicit LoopThread(std::function<void()> setup = [] {}) {
        std::promise<DWORD> started;
        auto id = started.get_future();
        thread_ = std::thread([this, setup = std::move(setup), &started] {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make the queue
            setup();
            started.set_value(GetCurrentThreadId());
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                DispatchMessageA(&msg);
            }
            ended_ = true;
        });
        threadId_ = id.get();
    }
    ~LoopThread() { Stop(); }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    DWORD Id() const { return threadId_; }
    bool Ended() const { return ended_; }

    void Stop() {
        if (thread_.joinable()) {
            PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }

  private:
    std::thread thread_;
    DWORD threadId_ = 0;
    std::atomic<bool> ended_{false};
};

// Whether a window belongs to this process. Thread ids are the system's: the id of a thread of
// this process that has ended may name another process's thread by now (a test program run at
// the same time, which makes service windows too). The stand-in's windows are all this
// process's.
inline bool OfThisProcess(HWND window) {
#if defined(_WIN32)
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
#else
    (void)window;
    return true;
#endif
}

inline BOOL CALLBACK CountWindow(HWND window, LPARAM counter) {
    if (OfThisProcess(window)) {
        ++*reinterpret_cast<int*>(counter);
    }
    return TRUE;
}

// The number of live windows a thread of this process owns, of any class (for the stand-in's
// own tests).
inline int AllWindowsOwnedBy(DWORD threadId) {
    int count = 0;
    EnumThreadWindows(threadId, CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

inline BOOL CALLBACK CountServiceWindow(HWND window, LPARAM counter) {
    char name[sizeof(SRVC_WINDOW_CLASS) + 1] = {};
    if (OfThisProcess(window) && GetClassNameA(window, name, sizeof(name)) > 0 &&
        strcmp(name, SRVC_WINDOW_CLASS) == 0) {
        ++*reinterpret_cast<int*>(counter);
    }
    return TRUE;
}

// The number of live service windows (class VKB_AVSERVICE) a thread of this process owns.
// Only the library's own count: the platform may give a thread windows of its own (an
// input-method window).
inline int WindowsOwnedBy(DWORD threadId) {
    int count = 0;
    EnumThreadWindows(threadId, CountServiceWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace vkbtest

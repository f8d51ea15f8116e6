// Test helpers for worker threads and contexts: a worker made and destroyed by the test, a
// way to run test code on a context and wait for it, and the checks that nothing was left
// behind.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "support/message_loop.h"
#include "support/threads.h"
#include "vkbcore.h"

namespace vkbtest {

// The library's own module handle, the owner of the class VKB_AVSERVICE.
inline HMODULE CoreModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&AuSrvcStartup)), &module);
    return module;
}

inline bool ServiceClassRegistered() {
    WNDCLASSA info;
    return GetClassInfoA(CoreModule(), SRVC_WINDOW_CLASS, &info) != FALSE;
}

// Waits (bounded) until the thread has no window, no message queue and no kernel thread left:
// a worker that was told to end may still be finishing its clean-up. A post to the thread
// fails only once its thread-exit clean-up has discarded the queue, which also orders the
// caller after everything the thread did (a worker that destroyed itself has no handle to
// wait for). Once the id names another process's thread, this one is long gone, and nothing
// is posted to that one.
inline bool NothingLeftOf(DWORD thread) {
    return PumpUntil([thread] {
        return WindowsOwnedBy(thread) == 0 && !ThreadExists(thread) &&
               (!IdOfThisProcess(thread) || !PostThreadMessageA(thread, WM_NULL, 0, 0));
    });
}

inline LRESULT SRVC_CALL IgnoreMessages(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// A worker's handler that counts the messages `Message` in `Counter` and answers them with 1;
// any other message it answers with 0.
template <UINT Message, auto& Counter>
LRESULT SRVC_CALL CountMessages(HWND, UINT message, WPARAM, LPARAM) {
    if (message == Message) {
        Counter.fetch_add(1);
        return 1;
    }
    return 0;
}

// A worker made by AuSrvcThreadCreate; destroyed by Destroy() or at the end of the scope.
class Worker {
  public:
    explicit Worker(SrvcMessageHandler handler = IgnoreMessages) {
        result_ = AuSrvcThreadCreate(&id_, &window_, handler);
    }
    ~Worker() { Destroy(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    SrvcResult Result() const { return result_; }
    DWORD Id() const { return id_; }
    HWND Window() const { return window_; }

    void Destroy() {
        if (result_ == SRVC_OK && !destroyed_) {
            destroyed_ = true;
            AuSrvcThreadDestroy(id_);
        }
    }

  private:
    SrvcResult result_ = SRVC_FAILED;
    DWORD id_ = 0;
    HWND window_ = nullptr;
    bool destroyed_ = false;
};

// Blocks the thread it runs on until the event is set (bounded).
inline void SRVC_CALL BlockOn(UINT_PTR event, UINT_PTR started) {
    reinterpret_cast<std::atomic<bool>*>(started)->store(true);
    WaitForSingleObject(reinterpret_cast<HANDLE>(event), 10000);
}

// A worker held in a call until Release(): what is posted meanwhile queues up behind.
class BlockedWorker {
  public:
    explicit BlockedWorker(Worker& worker) : release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        ok_ = AuSrvcChangeContext(worker.Id(), BlockOn, reinterpret_cast<UINT_PTR>(release_),
                                  reinterpret_cast<UINT_PTR>(&started_)) == SRVC_OK &&
              PumpUntil([this] { return started_.load(); });
    }
    ~BlockedWorker() {
        Release();
        CloseHandle(release_);
    }
    // False if the worker did not take the blocking call in time.
    bool Blocked() const { return ok_; }
    void Release() { SetEvent(release_); }

  private:
    HANDLE release_;
    std::atomic<bool> started_{false};
    bool ok_ = false;
};

// Runs `job` on the context through AuSrvcChangeContext and pumps the calling thread until it
// has run (the context may be the caller's own). False if the call was refused or did not
// run in time; the job is then left to run whenever it does.
struct ContextJob {
    std::function<void()> body;
    std::atomic<bool> done{false};

    static void SRVC_CALL Run(UINT_PTR self, UINT_PTR) {
        auto* job = reinterpret_cast<ContextJob*>(self);
        job->body();
        job->done = true;
    }
};

inline bool RunOn(DWORD context, std::function<void()> body) {
    auto* job = new ContextJob{std::move(body)};
    if (AuSrvcChangeContext(context, ContextJob::Run, reinterpret_cast<UINT_PTR>(job), 0) !=
        SRVC_OK) {
        delete job;
        return false;
    }
    if (!PumpUntil([job] { return job->done.load(); })) {
        return false;
    }
    delete job;
    return true;
}

}  // namespace vkbtest

// The run-time library's thread starter, the end of a thread by FreeLibraryAndExitThread, and
// thread priorities.
//
// A started thread is detached; its handle reaches a thread object that the thread signals
// as the last act of its body, after the stand-in's per-thread clean-up (thread_end.h), so a
// waiter that sees the thread ended sees all of that done.
#include <limits.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/resource.h>

#include <chrono>
#include <utility>

#include "platform/messages/kernel_object.h"
#include "platform/thread_end.h"

using vkbplatform::AddHandle;
using vkbplatform::EndThisThread;
using vkbplatform::FindHandle;
using vkbplatform::KernelObject;
using vkbplatform::RemoveHandle;
using vkbplatform::WakeQueueWaiters;

namespace {

using namespace std::chrono_literals;

// How long the starter waits for a new thread to report its id. The thread does so as its
// first act; this bound only keeps a starved system from hanging the starter.
constexpr auto kIdReportLimit = 10s;

// What the starter and the new thread share until the thread has taken over.
struct StartBlock {
    std::shared_ptr<KernelObject> thread;
    _beginthreadex_proc_type start = nullptr;
    void* argument = nullptr;

    std::mutex mutex;
    std::condition_variable reported;
    // Under mutex: set by the thread, or by a starter that gave up waiting, whichever is first.
    bool idReported = false;
    bool abandoned = false;
    DWORD threadId = 0;
};

// Ends the thread's state and then signals its object, as the last act of the thread's
// body (thread_end.h, step 4), on every way out of ThreadEntry.
class ThreadEndSignal {
  public:
    explicit ThreadEndSignal(std::shared_ptr<KernelObject> thread) : thread_(std::move(thread)) {}
    ~ThreadEndSignal() {
        EndThisThread();
        {
            std::lock_guard<std::mutex> hold(thread_->mutex);
            thread_->signalled = true;
            thread_->threadId = 0;
            WakeQueueWaiters(*thread_);
        }
        thread_->changed.notify_all();
    }
    ThreadEndSignal(const ThreadEndSignal&) = delete;
    ThreadEndSignal& operator=(const ThreadEndSignal&) = delete;

  private:
    std::shared_ptr<KernelObject> thread_;
};

// Where FreeLibraryAndExitThread leaves a thread that _beginthreadex made: the frame of
// RunBody below, and the module whose reference is to be given back there.
thread_local jmp_buf* ExitPoint = nullptr;
thread_local HMODULE ExitModule = nullptr;

// Runs the thread's body. True if it ended through FreeLibraryAndExitThread, which jumps
// back here past the body's frames (their code may be gone once the module is freed); the
// module is then still to be freed.
bool RunBody(_beginthreadex_proc_type start, void* argument) {
    jmp_buf point;
    ExitPoint = &point;
    if (setjmp(point) != 0) {
        ExitPoint = nullptr;
        return true;
    }
    start(argument);
    ExitPoint = nullptr;
    return false;
}

void* ThreadEntry(void* raw) {
    std::shared_ptr<StartBlock> block = std::move(*static_cast<std::shared_ptr<StartBlock>*>(raw));
    delete static_cast<std::shared_ptr<StartBlock>*>(raw);
    ThreadEndSignal endSignal(block->thread);
    DWORD id = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> hold(block->mutex);
        if (block->abandoned) {
            return nullptr;  // the starter reported failure: the body must not run
        }
        {
            std::lock_guard<std::mutex> holdThread(block->thread->mutex);
            block->thread->threadId = id;
        }
        block->threadId = id;
        block->idReported = true;
    }
    block->reported.notify_one();
    _beginthreadex_proc_type start = block->start;
    void* argument = block->argument;
    block.reset();
    if (RunBody(start, argument)) {
        // Before the thread's end is signalled, as the platform frees the module before the
        // thread ends.
        FreeLibrary(std::exchange(ExitModule, nullptr));
    }
    return nullptr;
}

// Nice values for the platform's priorities; false for any other value.
bool NiceOfPriority(int priority, int* nice) {
    switch (priority) {
        case THREAD_PRIORITY_IDLE:
            *nice = 19;
            return true;
        case THREAD_PRIORITY_LOWEST:
            *nice = 10;
            return true;
        case THREAD_PRIORITY_BELOW_NORMAL:
            *nice = 5;
            return true;
        case THREAD_PRIORITY_NORMAL:
            *nice = 0;
            return true;
        case THREAD_PRIORITY_ABOVE_NORMAL:
            *nice = -5;
            return true;
        case THREAD_PRIORITY_HIGHEST:
            *nice = -10;
            return true;
        case THREAD_PRIORITY_TIME_CRITICAL:
            *nice = -20;
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

uintptr_t _beginthreadex(void*, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned initFlag, unsigned* threadId) {
    if (start == nullptr || initFlag != 0) {
        return 0;
    }
    std::shared_ptr<StartBlock> block;
    std::shared_ptr<StartBlock>* box = nullptr;
    try {
        block = std::make_shared<StartBlock>();
        block->thread = std::make_shared<KernelObject>(KernelObject::Kind::Thread);
        box = new std::shared_ptr<StartBlock>(block);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    block->start = start;
    block->argument = argument;
    HANDLE handle = AddHandle(block->thread);
    if (handle == nullptr) {
        delete box;
        return 0;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0 &&
        pthread_attr_setstacksize(
            &attributes, stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize) != 0) {
        pthread_attr_destroy(&attributes);
        RemoveHandle(handle);
        delete box;
        return 0;
    }
    pthread_t thread;
    // From a successful start on, the box belongs to the new thread.
    int started = pthread_create(&thread, &attributes, ThreadEntry, box);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        RemoveHandle(handle);
        delete box;
        return 0;
    }

    std::unique_lock<std::mutex> hold(block->mutex);
    if (!block->reported.wait_for(hold, kIdReportLimit, [&block] { return block->idReported; })) {
        block->abandoned = true;
        hold.unlock();
        RemoveHandle(handle);
        return 0;
    }
    if (threadId != nullptr) {
        *threadId = block->threadId;
    }
    return reinterpret_cast<uintptr_t>(handle);
}

void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD) {
    if (jmp_buf* point = ExitPoint) {
        ExitModule = module;
        longjmp(*point, 1);
    }
    FreeLibrary(module);
    pthread_exit(nullptr);
}

BOOL WINAPI SetThreadPriority(HANDLE handle, int priority) {
    int nice = 0;
    std::shared_ptr<KernelObject> thread = FindHandle(handle);
    if (thread == nullptr || thread->kind != KernelObject::Kind::Thread ||
        !NiceOfPriority(priority, &nice)) {
        return FALSE;
    }
    // The thread cannot pass its end signal while the mutex is held, so its id still names
    // it and not a later thread that got the same id.
    std::lock_guard<std::mutex> hold(thread->mutex);
    if (thread->signalled || thread->threadId == 0) {
        return FALSE;
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread->threadId), nice) == 0 ? TRUE : FALSE;
}

}  // extern "C"

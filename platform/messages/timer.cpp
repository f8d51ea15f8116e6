// Thread timers and the tick count. Every timer lives in the directory by id and, while its
// thread lives, in that thread's queue's heap by due time. Ids come from one counter and are
// never handed out twice.
#include <time.h>

#include <algorithm>
#include <new>

#include "common/record_pool.h"
#include "platform/messages/live_objects.h"
#include "platform/messages/thread_timers.h"
#include "platform/messages/timer_index.h"

using vkbplatform::CurrentQueue;
using vkbplatform::ExistingQueue;
using vkbplatform::MessageQueue;
using vkbplatform::ThreadTimer;
using vkbplatform::TimerIndex;

namespace {

using Clock = std::chrono::steady_clock;

// Guards everything in it and every timer's `queue` field. Taken before a queue's mutex,
// never after. A timer's storage comes from `storage` and goes back to it when the timer is
// killed; in between it is listed in `byId`.
//
// A queue's timer heap is changed by other threads (a kill, the thread's end) only with both
// this mutex and the queue's held, and read and changed by the queue's owner under the
// queue's mutex. So the owner itself needs only this mutex to change it: the other threads
// are kept out by this one, and its own retrieval does not run meanwhile.
struct TimerDirectory {
    std::mutex mutex;
    TimerIndex byId;
    RecordPool<ThreadTimer, 256> storage;
    UINT_PTR nextId = 1;
};

TimerDirectory& Directory() {
    static TimerDirectory* directory = new TimerDirectory;
    return *directory;
}

std::chrono::milliseconds ElapseOf(UINT elapse) {
    return std::chrono::milliseconds(elapse > 0x7FFFFFFFu ? 0x7FFFFFFFu : elapse);
}

}  // namespace

namespace vkbplatform {

std::optional<Clock::time_point> NextTimerDue(MessageQueue* queue) {
    ThreadTimer* top = queue->timers.Top();
    if (top == nullptr) {
        return std::nullopt;
    }
    return top->due;
}

bool TakeDueTimer(MessageQueue* queue, Clock::time_point now, const MessageFilter& filter,
                  bool remove, PostedMessage* message) {
    ThreadTimer* top = queue->timers.Top();
    if (top == nullptr || top->due > now) {
        return false;
    }
    PostedMessage expiry = {nullptr, WM_TIMER, top->id, reinterpret_cast<LPARAM>(top->proc)};
    if (!filter.Matches(expiry)) {
        return false;
    }
    *message = expiry;
    if (remove) {
        // Re-armed at least a millisecond ahead, so that a timer of elapse 0 cannot keep a
        // loop that drains its queue from ever finding it empty.
        top->due = now + std::max(top->elapse, std::chrono::milliseconds(1));
        queue->timers.Update(top);
    }
    return true;
}

void OrphanThreadTimers(MessageQueue* queue) {
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
    queue->timers.TakeAll([](ThreadTimer* timer) { timer->queue = nullptr; });
}

size_t LiveTimerCount() {
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    return directory.byId.Size();
}

bool IsTimerOfCurrentThread(UINT_PTR id, TIMERPROC proc) {
    MessageQueue* queue = ExistingQueue();
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    ThreadTimer* timer = directory.byId.Find(id);
    return queue != nullptr && timer != nullptr && timer->queue == queue && timer->proc == proc;
}

}  // namespace vkbplatform

extern "C" {

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    MessageQueue* queue = window == nullptr ? CurrentQueue() : nullptr;
    if (queue == nullptr) {
        return 0;
    }
    // Taken before the lock: the due time counts from a moment no later than the start.
    const Clock::time_point now = Clock::now();
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);  // and this thread owns the heap
    if (id != 0) {
        // Restarting a running timer of this thread; any other id makes a new timer.
        ThreadTimer* timer = directory.byId.Find(id);
        if (timer != nullptr && timer->queue == queue) {
            timer->proc = proc;
            timer->elapse = ElapseOf(elapse);
            timer->due = now + timer->elapse;
            queue->timers.Update(timer);
            return id;
        }
    }
    void* storage = directory.storage.Take();
    if (storage == nullptr) {
        void* chunk = decltype(directory.storage)::NewChunk();
        if (chunk == nullptr) {
            return 0;
        }
        directory.storage.AddChunk(chunk);
        storage = directory.storage.Take();
    }
    auto* armed = new (storage) ThreadTimer;
    armed->id = directory.nextId;
    armed->proc = proc;
    armed->elapse = ElapseOf(elapse);
    armed->queue = queue;
    if (!directory.byId.Insert(armed)) {
        directory.storage.Give(armed);
        return 0;
    }
    armed->due = now + armed->elapse;
    try {
        queue->timers.Push(armed);
    } catch (const std::bad_alloc&) {
        directory.byId.Remove(armed->id);
        directory.storage.Give(armed);
        return 0;
    }
    // The owner is this thread, which is not asleep: no wake-up needed.
    return directory.nextId++;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    if (window != nullptr) {
        return FALSE;
    }
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    ThreadTimer* killed = directory.byId.Remove(id);
    if (killed == nullptr) {
        return FALSE;
    }
    MessageQueue* queue = killed->queue;  // null once the owner thread has ended
    if (queue != nullptr && queue == ExistingQueue()) {
        queue->timers.Remove(killed);  // this thread's own timer
    } else if (queue != nullptr) {
        // The owner may sleep until this timer's due time; waking early is harmless, so it
        // is not woken.
        std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
        queue->timers.Remove(killed);
    }
    directory.storage.Give(killed);
    return TRUE;
}

DWORD WINAPI GetTickCount(void) {
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(milliseconds);
}

}  // extern "C"

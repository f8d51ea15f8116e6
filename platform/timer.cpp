// Thread timers and the tick count. Every timer lives in the directory by id and, while its
// thread lives, in that thread's queue's heap by due time. Ids come from one counter and are
// never handed out twice.
#include <time.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/live_objects.h"
#include "platform/thread_timers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Guards byId and every timer's `queue` field. Taken before a queue's mutex, never after.
// Each timer lives in its map node, which keeps its address until the node is erased or
// extracted.
struct TimerDirectory {
    std::mutex mutex;
    using Timers = std::unordered_map<UINT_PTR, ThreadTimer>;
    Timers byId;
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
    return directory.byId.size();
}

bool IsTimerOfCurrentThread(UINT_PTR id, TIMERPROC proc) {
    MessageQueue* queue = ExistingQueue();
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    auto found = directory.byId.find(id);
    return queue != nullptr && found != directory.byId.end() && found->second.queue == queue &&
           found->second.proc == proc;
}

extern "C" {

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    MessageQueue* queue = window == nullptr ? CurrentQueue() : nullptr;
    if (queue == nullptr) {
        return 0;
    }
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    if (id != 0) {
        // Restarting a running timer of this thread; any other id makes a new timer.
        auto found = directory.byId.find(id);
        if (found != directory.byId.end() && found->second.queue == queue) {
            ThreadTimer* timer = &found->second;
            std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
            timer->proc = proc;
            timer->elapse = ElapseOf(elapse);
            timer->due = Clock::now() + timer->elapse;
            queue->timers.Update(timer);
            return id;
        }
    }
    try {
        UINT_PTR newId = directory.nextId++;
        ThreadTimer* armed = &directory.byId.try_emplace(newId).first->second;
        armed->id = newId;
        armed->proc = proc;
        armed->elapse = ElapseOf(elapse);
        armed->queue = queue;
        std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
        armed->due = Clock::now() + armed->elapse;
        try {
            queue->timers.Push(armed);
        } catch (const std::bad_alloc&) {
            directory.byId.erase(armed->id);
            return 0;
        }
        // The owner is this thread, which is not asleep: no wake-up needed.
        return armed->id;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    if (window != nullptr) {
        return FALSE;
    }
    TimerDirectory::Timers::node_type killed;  // freed after the lock is released
    TimerDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    auto found = directory.byId.find(id);
    if (found == directory.byId.end()) {
        return FALSE;
    }
    killed = directory.byId.extract(found);
    if (MessageQueue* queue = killed.mapped().queue) {
        // The owner may sleep until this timer's due time; waking early is harmless, so it
        // is not woken.
        std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
        queue->timers.Remove(&killed.mapped());
    }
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

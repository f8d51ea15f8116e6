// Posting, sending, retrieving and dispatching messages.
#include <algorithm>

#include "platform/message_queue.h"
#include "platform/timer_registry.h"
#include "platform/window_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends a posted message to a queue, unless the queue is closed or full or `stillValid`
// (checked under the queue's mutex) says the target is gone.
template <class Check>
bool Enqueue(MessageQueue* queue, const PostedMessage& posted, Check stillValid) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(queue->mutex);
        if (queue->closed || !stillValid() ||
            queue->postedCount.load(std::memory_order_relaxed) >= VKB_POSTED_MESSAGE_LIMIT) {
            return false;
        }
        try {
            queue->incoming.push_back(posted);
        } catch (const std::bad_alloc&) {
            return false;
        }
        queue->postedCount.fetch_add(1, std::memory_order_relaxed);
        wake = queue->TakeWaiter();
    }
    if (wake) {
        queue->wake.notify_one();
    }
    return true;
}

// Owner only: takes the message at `index` of the local batch out of the queue.
void RemoveLocal(MessageQueue* queue, size_t index) {
    if (index == queue->head) {
        ++queue->head;
    } else {
        queue->local.erase(queue->local.begin() + static_cast<ptrdiff_t>(index));
    }
    queue->postedCount.fetch_sub(1, std::memory_order_relaxed);
    if (queue->head == queue->local.size()) {
        queue->local.clear();
        queue->head = 0;
    } else if (queue->head > 1024 && queue->head * 2 > queue->local.size()) {
        queue->local.erase(queue->local.begin(),
                           queue->local.begin() + static_cast<ptrdiff_t>(queue->head));
        queue->head = 0;
    }
}

// Owner only: the oldest message of the local batch from `from` on that the filter takes.
// Messages of destroyed windows are dropped on the way, unless the filter names that very
// handle.
bool ScanLocal(MessageQueue* queue, size_t from, const MessageFilter& filter, bool remove,
               PostedMessage* found) {
    size_t index = std::max(from, queue->head);
    while (index < queue->local.size()) {
        const PostedMessage& posted = queue->local[index];
        if (posted.hwnd != nullptr && posted.hwnd != filter.hwnd &&
            LiveSlot(posted.hwnd) == nullptr) {
            bool atHead = index == queue->head;
            RemoveLocal(queue, index);
            index += atHead ? 1 : 0;
            continue;
        }
        if (filter.Matches(posted)) {
            *found = posted;
            if (remove) {
                RemoveLocal(queue, index);
            }
            return true;
        }
        ++index;
    }
    return false;
}

// Owner only: the oldest posted message that the filter takes, from the local batch and
// then from what producers added since.
bool TakePosted(MessageQueue* queue, const MessageFilter& filter, bool remove,
                PostedMessage* found) {
    if (ScanLocal(queue, queue->head, filter, remove, found)) {
        return true;
    }
    size_t from = 0;
    {
        std::lock_guard<std::mutex> hold(queue->mutex);
        if (queue->incoming.empty()) {
            return false;
        }
        if (queue->head == queue->local.size()) {
            queue->local.clear();
            queue->head = 0;
            queue->local.swap(queue->incoming);
        } else {
            from = queue->local.size();
            queue->local.insert(queue->local.end(), queue->incoming.begin(),
                                queue->incoming.end());
            queue->incoming.clear();
        }
    }
    return ScanLocal(queue, from, filter, remove, found);
}

void Fill(MSG* msg, const PostedMessage& posted) {
    msg->hwnd = posted.hwnd;
    msg->message = posted.message;
    msg->wParam = posted.wParam;
    msg->lParam = posted.lParam;
    msg->time = GetTickCount();
    msg->pt = POINT{0, 0};
}

// The retrieval order of GetMessageA and PeekMessageA: sent messages (processed here), then
// posted ones, then the quit message, then an expired timer; waiting if asked to.
bool Retrieve(MSG* msg, const MessageFilter& filter, bool remove, bool wait) {
    MessageQueue* queue = CurrentQueue();
    if (queue == nullptr) {
        return false;
    }
    while (true) {
        ProcessSentMessages(queue);
        PostedMessage posted;
        if (TakePosted(queue, filter, remove, &posted)) {
            Fill(msg, posted);
            return true;
        }
        if (queue->quitPosted && filter.hwnd == nullptr) {
            Fill(msg, PostedMessage{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0});
            queue->quitPosted = queue->quitPosted && !remove;
            return true;
        }
        std::unique_lock<std::mutex> hold(queue->mutex);
        if (!queue->sent.empty() || !queue->incoming.empty()) {
            continue;
        }
        if (TakeDueTimer(queue, Clock::now(), filter, remove, &posted)) {
            hold.unlock();
            Fill(msg, posted);
            return true;
        }
        if (!wait) {
            return false;
        }
        queue->waiting = true;
        if (auto due = NextTimerDue(queue)) {
            queue->wake.wait_until(hold, *due);
        } else {
            queue->wake.wait(hold);
        }
        queue->waiting = false;
    }
}

LRESULT SendToOtherThread(WindowSlot* slot, MessageQueue* target, HWND window, UINT message,
                          WPARAM wParam, LPARAM lParam) {
    MessageQueue* self = CurrentQueue();
    if (self == nullptr) {
        return 0;
    }
    SentMessage sent{window, message, wParam, lParam, self};
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(target->mutex);
        if (target->closed ||
            slot->handle.load(std::memory_order_relaxed) != reinterpret_cast<uintptr_t>(window)) {
            return 0;
        }
        try {
            target->sent.push_back(&sent);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        wake = target->TakeWaiter();
    }
    if (wake) {
        target->wake.notify_one();
    }
    // The target completes every message it accepted: processed, or with 0 when it ends.
    // Meanwhile this thread answers what is sent to it.
    std::unique_lock<std::mutex> hold(self->mutex);
    while (!sent.done) {
        if (!self->sent.empty()) {
            hold.unlock();
            ProcessSentMessages(self);
            hold.lock();
            continue;
        }
        self->waiting = true;
        self->wake.wait(hold);
        self->waiting = false;
    }
    return sent.result;
}

}  // namespace

extern "C" {

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam);
    }
    WindowSlot* slot = LiveSlot(window);
    if (slot == nullptr) {
        return FALSE;
    }
    MessageQueue* queue = slot->queue.load(std::memory_order_acquire);
    uintptr_t handle = reinterpret_cast<uintptr_t>(window);
    return Enqueue(queue, PostedMessage{window, message, wParam, lParam}, [slot, handle] {
        return slot->handle.load(std::memory_order_relaxed) == handle;
    });
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock<std::mutex> hold;
    MessageQueue* queue = LockQueueOfThread(threadId, hold);
    if (queue == nullptr) {
        return FALSE;
    }
    hold.unlock();
    // The queue may close between the unlock and the enqueue; Enqueue checks that.
    DWORD expected = threadId;
    return Enqueue(queue, PostedMessage{nullptr, message, wParam, lParam},
                   [queue, expected] { return queue->threadId == expected; });
}

void WINAPI PostQuitMessage(int exitCode) {
    if (MessageQueue* queue = CurrentQueue()) {
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSlot* slot = LiveSlot(window);
    if (slot == nullptr) {
        return 0;
    }
    MessageQueue* target = slot->queue.load(std::memory_order_acquire);
    if (slot->ownerThread.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        WNDPROC proc = slot->proc.load(std::memory_order_relaxed);
        return proc(window, message, wParam, lParam);
    }
    return SendToOtherThread(slot, target, window, message, wParam, lParam);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr || (window != nullptr && SlotOfHandle(window) == nullptr)) {
        return -1;
    }
    Retrieve(msg, MessageFilter{window, filterMin, filterMax}, true, true);
    return msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
    if (msg == nullptr) {
        return FALSE;
    }
    return Retrieve(msg, MessageFilter{window, filterMin, filterMax},
                    (removeFlags & PM_REMOVE) != 0, false);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (IsTimerOfCurrentThread(msg->wParam, proc)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        }
        return 0;
    }
    WindowSlot* slot = LiveSlot(msg->hwnd);
    if (slot == nullptr ||
        slot->ownerThread.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        return 0;
    }
    WNDPROC proc = slot->proc.load(std::memory_order_relaxed);
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // extern "C"

// Posting, sending, retrieving and dispatching messages.
#include <sys/prctl.h>

#include <algorithm>

#include "platform/message_queue.h"
#include "platform/post_announcement.h"
#include "platform/posted_node.h"
#include "platform/thread_timers.h"
#include "platform/window_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// Held while a thread sleeps until a thread timer is due. The kernel may defer the end of a
// timed sleep by the thread's timer slack (50 microseconds unless changed) to bunch
// wake-ups together, which would make every expiry that much late; the thread's own slack
// is put back afterwards, so its other sleeps are not affected.
class FineTimerSlack {
  public:
    FineTimerSlack() {
        thread_local long own = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        own_ = own;
        if (own_ > 1) {
            prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
        }
    }
    ~FineTimerSlack() {
        if (own_ > 1) {
            prctl(PR_SET_TIMERSLACK, own_, 0, 0, 0);
        }
    }
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

  private:
    long own_;
};

// Pushes a posted message onto a queue's inbox, unless the queue is closed or full or
// `stillValid` says the target is gone. The checks are made while the post is announced,
// so that a destruction or an end that makes them fail afterwards waits for this post to be
// in (post_announcement.h).
template <class Check>
bool Enqueue(MessageQueue* queue, const PostedMessage& posted, Check stillValid) {
    PostedNode* node = MakePostedNode();
    if (node == nullptr) {
        return false;
    }
    node->message = posted;
    {
        PostAnnouncement announced(queue);
        if (queue->closed.load(std::memory_order_seq_cst) || !stillValid()) {
            FreePostedNode(node);
            return false;
        }
        uint64_t top = queue->inbox.load(std::memory_order_seq_cst);
        while (true) {
            uint64_t count = top >> MessageQueue::kInboxCountShift;
            if (queue->Full(count)) {
                // Refused only on a fresh look: the owner may have just taken the inbox.
                uint64_t again = queue->inbox.load(std::memory_order_seq_cst);
                if (again == top) {
                    FreePostedNode(node);
                    return false;
                }
                top = again;
                continue;
            }
            node->next = MessageQueue::FirstNode(top);
            uint64_t pushed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) |
                              ((count + 1) << MessageQueue::kInboxCountShift);
            // The node now belongs to the queue; the owner takes it and gives it back.
            if (queue->inbox.compare_exchange_weak(top, pushed, std::memory_order_seq_cst)) {
                break;
            }
        }
    }
    // After the push, so that an owner going to sleep either sees the node or is seen
    // sleeping here (both sides are sequentially consistent).
    if (queue->waiting.load(std::memory_order_seq_cst)) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(queue->mutex);
            wake = queue->TakeWaiter();
        }
        if (wake) {
            queue->wake.notify_one();
        }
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
    queue->CountRetrieved();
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

// Owner only: moves the nodes of an inbox taken whole (newest first) to the end of the local
// batch in the order of posting, and gives the nodes back. Returns the index of the first
// message moved.
size_t MoveToLocal(MessageQueue* queue, uint64_t taken) {
    // Retrieved messages go first, so that the batch never holds more than the messages
    // waiting, which producers keep within VKB_POSTED_MESSAGE_LIMIT: the room reserved when
    // the queue was made is always enough, and moving allocates nothing.
    queue->local.erase(queue->local.begin(),
                       queue->local.begin() + static_cast<ptrdiff_t>(queue->head));
    queue->head = 0;
    size_t from = queue->local.size();
    size_t count = static_cast<size_t>(taken >> MessageQueue::kInboxCountShift);
    queue->local.resize(from + count);
    size_t place = from + count;
    for (PostedNode* node = MessageQueue::FirstNode(taken); node != nullptr;) {
        PostedNode* next = node->next;
        queue->local[--place] = node->message;
        GivePostedNode(node);
        node = next;
    }
    queue->taken.store(queue->taken.load(std::memory_order_relaxed) + count,
                       std::memory_order_release);
    queue->localBound.store(queue->local.size(), std::memory_order_release);
    return from;
}

// Owner only: the oldest posted message that the filter takes, from the local batch and
// then from what producers pushed since.
bool TakePosted(MessageQueue* queue, const MessageFilter& filter, bool remove,
                PostedMessage* found) {
    if (ScanLocal(queue, queue->head, filter, remove, found)) {
        return true;
    }
    if (queue->inbox.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    uint64_t taken = queue->inbox.exchange(0, std::memory_order_seq_cst);
    size_t from = MoveToLocal(queue, taken);
    // One reading of the clock for the whole batch: its messages were all posted before now.
    queue->batchTime = GetTickCount();
    return ScanLocal(queue, from, filter, remove, found);
}

void Fill(MSG* msg, const PostedMessage& posted, DWORD time) {
    msg->hwnd = posted.hwnd;
    msg->message = posted.message;
    msg->wParam = posted.wParam;
    msg->lParam = posted.lParam;
    msg->time = time;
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
            Fill(msg, posted, queue->batchTime);
            return true;
        }
        if (queue->quitPosted && filter.hwnd == nullptr) {
            Fill(msg, PostedMessage{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0},
                 GetTickCount());
            queue->quitPosted = queue->quitPosted && !remove;
            return true;
        }
        std::unique_lock<std::mutex> hold(queue->mutex);
        if (!queue->sent.empty() || queue->inbox.load(std::memory_order_seq_cst) != 0) {
            continue;
        }
        if (!queue->timers.Empty() && TakeDueTimer(queue, Clock::now(), filter, remove, &posted)) {
            hold.unlock();
            Fill(msg, posted, GetTickCount());
            return true;
        }
        if (!wait) {
            return false;
        }
        // Announced before the last look at the inbox: a producer that pushes after that
        // look sees the flag and wakes this thread (both sides sequentially consistent).
        queue->waiting.store(true, std::memory_order_seq_cst);
        if (queue->inbox.load(std::memory_order_seq_cst) != 0) {
            queue->waiting.store(false, std::memory_order_relaxed);
            continue;
        }
        if (auto due = NextTimerDue(queue)) {
            FineTimerSlack precise;
            queue->wake.wait_until(hold, *due);
        } else {
            queue->wake.wait(hold);
        }
        queue->waiting.store(false, std::memory_order_relaxed);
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
        target->sentWaiting.store(true, std::memory_order_release);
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
        return slot->handle.load(std::memory_order_seq_cst) == handle;
    });
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageQueue* queue = QueueOfThread(threadId);
    if (queue == nullptr) {
        return FALSE;
    }
    // The queue may close, and be reused for another thread, before the push; Enqueue's
    // checks see that.
    DWORD expected = threadId;
    return Enqueue(queue, PostedMessage{nullptr, message, wParam, lParam}, [queue, expected] {
        return queue->threadId.load(std::memory_order_seq_cst) == expected;
    });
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

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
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

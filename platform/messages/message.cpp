// Posting, sending, retrieving and dispatching messages.
#include <sys/prctl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/messages/message_queue.h"
#include "platform/messages/spin_wait.h"
#include "platform/messages/thread_timers.h"
#include "platform/messages/window_table.h"

using vkbplatform::CurrentQueue;
using vkbplatform::IsTimerOfCurrentThread;
using vkbplatform::LiveSlot;
using vkbplatform::MessageFilter;
using vkbplatform::MessageQueue;
using vkbplatform::NextTimerDue;
using vkbplatform::PostedMessage;
using vkbplatform::ProcessSentMessages;
using vkbplatform::QueueOfThread;
using vkbplatform::SentMessage;
using vkbplatform::SlotOfHandle;
using vkbplatform::SpinBriefly;
using vkbplatform::TakeDueTimer;
using vkbplatform::WindowSlot;

namespace {

using Clock = std::chrono::steady_clock;

// Held while a thread sleeps until a thread timer is due. The kernel may defer the end of a
// timed sleep by the thread's timer slack (50 microseconds unless changed) to bunch
// wake-ups together, which would make every expiry that much late, where the platform
// delivers a due timer as soon as its thread is free. So the sleep itself is made precise:
// no client code runs on the thread meanwhile, and the slack that the thread has when the
// sleep begins (whatever its own code last set) is put back before it returns, so its other
// sleeps are not affected.
class FineTimerSlack {
  public:
    FineTimerSlack() : own_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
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

// Owner only: the oldest posted message that the filter takes. Messages of destroyed
// windows are dropped on the way, unless the filter names that very handle.
bool TakePosted(MessageQueue* queue, const MessageFilter& filter, bool remove,
                PostedMessage* found) {
    auto gone = [](HWND window) { return LiveSlot(window) == nullptr; };
    if (!queue->inbox.Take(filter, remove, found, gone)) {
        queue->clockStale = true;
        return false;
    }
    // The clock is read once for a run of messages: they were all posted before then. A run
    // ends when the inbox is found empty, or after 64 messages.
    if (queue->clockStale || ++queue->sinceClock > 64) {
        queue->batchTime = GetTickCount();
        queue->sinceClock = 0;
        queue->clockStale = false;
    }
    return true;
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
        // An answered send counts as work: its sender often sends again at once, and a
        // loop that slept at once would make every round trip pay a wake-up on each side.
        if (ProcessSentMessages(queue)) {
            queue->justWorked = true;
        }
        if (wait && std::exchange(queue->justWorked, false) && filter.Everything()) {
            // A loop that has just run or answered a message: the next one is often
            // microseconds away. It is looked for where its producer writes it, before
            // anything producers share.
            SpinBriefly([queue] {
                return queue->inbox.HeadPublished() ||
                       queue->sentWaiting.load(std::memory_order_acquire);
            });
        }
        PostedMessage posted;
        if (TakePosted(queue, filter, remove, &posted)) {
            Fill(msg, posted, queue->batchTime);
            queue->justWorked = true;
            return true;
        }
        if (queue->quitPosted && filter.hwnd == nullptr) {
            Fill(msg, PostedMessage{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0},
                 GetTickCount());
            queue->quitPosted = queue->quitPosted && !remove;
            return true;
        }
        std::unique_lock<std::mutex> hold(queue->inbox.mutex);
        if (!queue->sent.empty() || !queue->inbox.NothingNew()) {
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
        std::optional<Clock::time_point> due = NextTimerDue(queue);
        std::optional<FineTimerSlack> precise;
        if (due) {
            precise.emplace();
        }
        queue->inbox.SleepUntil(hold, due);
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
        std::lock_guard<std::mutex> hold(target->inbox.mutex);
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
        wake = target->inbox.TakeWaiter();
    }
    if (wake) {
        target->inbox.wake.notify_one();
    }
    // The target completes every message it accepted: processed, or with 0 when it ends.
    // Meanwhile this thread answers what is sent to it. A busy target answers within
    // microseconds: spun, the answer costs no wake-up of this thread.
    SpinBriefly([&] {
        return sent.done.load(std::memory_order_acquire) ||
               self->sentWaiting.load(std::memory_order_acquire);
    });
    std::unique_lock<std::mutex> hold(self->inbox.mutex);
    while (!sent.done.load(std::memory_order_acquire)) {
        if (!self->sent.empty()) {
            hold.unlock();
            ProcessSentMessages(self);
            hold.lock();
            continue;
        }
        self->inbox.SleepUntil(hold, std::nullopt, false);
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
    // The handle is checked again after the post's ticket (inbox.h): a window destroyed
    // meanwhile voids the post.
    return queue->inbox.Push(PostedMessage{window, message, wParam, lParam}, [slot, handle] {
        return slot->handle.load(std::memory_order_seq_cst) == handle;
    });
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageQueue* queue = QueueOfThread(threadId);
    if (queue == nullptr) {
        return FALSE;
    }
    // The queue may close, and be reused for another thread, before the push; the push's
    // checks after its ticket see that.
    DWORD expected = threadId;
    return queue->inbox.Push(PostedMessage{nullptr, message, wParam, lParam}, [queue, expected] {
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

// Per-thread state: the thread's queue, the windows it owns and its CBT hooks, and what
// happens when the thread ends.
#include "platform/messages/message_queue.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/messages/live_objects.h"
#include "platform/messages/thread_timers.h"
#include "platform/messages/window_class.h"
#include "platform/messages/window_table.h"
#include "platform/thread_end.h"

namespace {

// The queues of live threads by thread id, and the closed queues waiting to be reused.
struct QueueDirectory {
    std::mutex mutex;
    std::unordered_map<DWORD, MessageQueue*> byThread;
    std::vector<MessageQueue*> unused;
};

QueueDirectory& Directory() {
    static QueueDirectory* directory = new QueueDirectory;
    return *directory;
}

struct ThreadState {
    MessageQueue* queue = nullptr;
    std::vector<HWND> windows;
    std::vector<std::pair<HHOOK, HOOKPROC>> cbtHooks;

    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    void End();
};

// The calling thread's state, made on first need and ended by EndThreadMessages
// (thread_end.h, step 1); after that the thread gets none again.
thread_local ThreadState* CurrentThread = nullptr;
thread_local bool CurrentThreadEnded = false;

// The calling thread's state; null once it has ended or when memory runs out.
ThreadState* State() {
    return ThisThreads(CurrentThread, CurrentThreadEnded);
}

// The thread is ending: its windows go without notifications, its timers are orphaned,
// messages still sent to it return 0, and the queue is emptied for reuse.
void ThreadState::End() {
    for (HWND window : std::exchange(windows, {})) {
        DiscardWindow(window);
    }
    cbtHooks.clear();
    if (queue == nullptr) {
        return;
    }
    MessageQueue* ending = std::exchange(queue, nullptr);
    OrphanThreadTimers(ending);
    QueueDirectory& directory = Directory();
    {
        std::lock_guard<std::mutex> hold(directory.mutex);
        directory.byThread.erase(ending->threadId);
    }
    std::deque<SentMessage*> unanswered;
    {
        std::lock_guard<std::mutex> hold(ending->inbox.mutex);
        ending->closed.store(true, std::memory_order_seq_cst);
        unanswered.swap(ending->sent);
        ending->sentWaiting.store(false, std::memory_order_relaxed);
    }
    for (SentMessage* sent : unanswered) {
        CompleteSent(sent, 0);
    }
    // No post gets in after this: what got in is dropped with the queue's content.
    ending->inbox.Close();
    ending->quitPosted = false;
    std::lock_guard<std::mutex> hold(directory.mutex);
    directory.unused.push_back(ending);
}

}  // namespace

void EndThreadMessages() {
    CurrentThreadEnded = true;
    if (ThreadState* state = std::exchange(CurrentThread, nullptr)) {
        state->End();
        delete state;
    }
}

MessageQueue* CurrentQueue() {
    ThreadState* state = State();
    if (state == nullptr) {
        return nullptr;
    }
    if (state->queue != nullptr) {
        return state->queue;
    }
    DWORD threadId = GetCurrentThreadId();
    QueueDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    MessageQueue* queue = nullptr;
    if (!directory.unused.empty()) {
        queue = directory.unused.back();
        directory.unused.pop_back();
    } else {
        queue = new (std::nothrow) MessageQueue;
        if (queue == nullptr) {
            return nullptr;
        }
        if (!queue->inbox.Reserve()) {
            delete queue;
            return nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
        queue->threadId.store(threadId, std::memory_order_seq_cst);
        queue->closed.store(false, std::memory_order_seq_cst);
        queue->inbox.Reopen();
    }
    try {
        directory.byThread[threadId] = queue;
    } catch (const std::bad_alloc&) {
        directory.unused.push_back(queue);
        return nullptr;
    }
    state->queue = queue;
    return queue;
}

MessageQueue* ExistingQueue() {
    return CurrentThread == nullptr ? nullptr : CurrentThread->queue;
}

size_t LiveQueueCount() {
    QueueDirectory& directory = Directory();
    std::lock_guard<std::mutex> holdDirectory(directory.mutex);
    return directory.byThread.size();
}

MessageQueue* QueueOfThread(DWORD threadId) {
    QueueDirectory& directory = Directory();
    std::lock_guard<std::mutex> holdDirectory(directory.mutex);
    auto found = directory.byThread.find(threadId);
    return found == directory.byThread.end() ? nullptr : found->second;
}

void CompleteSent(SentMessage* sent, LRESULT result) {
    MessageQueue* sender = sent->sender;
    std::lock_guard<std::mutex> hold(sender->inbox.mutex);
    sent->result = result;
    sent->done.store(true, std::memory_order_release);
    // The sender's queue outlives this call (queues are never freed), the message may not.
    if (sender->inbox.TakeWaiter()) {
        sender->inbox.wake.notify_one();
    }
}

bool ProcessSentMessages(MessageQueue* queue) {
    bool processed = false;
    while (queue->sentWaiting.load(std::memory_order_acquire)) {
        SentMessage* sent = nullptr;
        {
            std::lock_guard<std::mutex> hold(queue->inbox.mutex);
            if (queue->sent.empty()) {
                queue->sentWaiting.store(false, std::memory_order_relaxed);
                return processed;
            }
            sent = queue->sent.front();
            queue->sent.pop_front();
        }
        LRESULT result = 0;
        WindowSlot* slot = LiveSlot(sent->hwnd);
        if (slot != nullptr && slot->queue.load(std::memory_order_relaxed) == queue) {
            WNDPROC proc = slot->proc.load(std::memory_order_relaxed);
            result = proc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
        }
        CompleteSent(sent, result);
        processed = true;
    }
    return processed;
}

HOOKPROC CurrentCbtHook() {
    ThreadState* state = CurrentThread;
    return state == nullptr || state->cbtHooks.empty() ? nullptr : state->cbtHooks.back().second;
}

void AddOwnedWindow(HWND window) {
    ThreadState* state = State();
    if (state == nullptr) {
        throw std::bad_alloc();
    }
    state->windows.push_back(window);
}

void RemoveOwnedWindow(HWND window) {
    if (CurrentThread == nullptr) {
        return;
    }
    auto& windows = CurrentThread->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
    static std::atomic<uintptr_t> nextHook{1};
    if (hookId != WH_CBT || proc == nullptr || module != nullptr ||
        threadId != GetCurrentThreadId()) {
        return nullptr;
    }
    ThreadState* state = State();
    if (state == nullptr) {
        return nullptr;
    }
    HHOOK hook = reinterpret_cast<HHOOK>(nextHook.fetch_add(1, std::memory_order_relaxed));
    try {
        state->cbtHooks.emplace_back(hook, proc);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return hook;
}

// Only on the thread that set the hook.
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    if (CurrentThread == nullptr) {
        return FALSE;
    }
    auto& hooks = CurrentThread->cbtHooks;
    auto found = std::find_if(hooks.begin(), hooks.end(),
                              [hook](const auto& entry) { return entry.first == hook; });
    if (found == hooks.end()) {
        return FALSE;
    }
    hooks.erase(found);
    return TRUE;
}

}  // extern "C"

// The threads' message queues: made on first need, found by thread id, retired with their
// thread and reused; the messages sent to them from other threads.
#include "platform/messages/message_queue.h"

#include <memory>
#include <new>
#include <unordered_map>

#include "platform/messages/live_objects.h"
#include "platform/messages/thread_state.h"
#include "platform/messages/window_table.h"

namespace vkbplatform {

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

// A new queue with its inbox's room reserved; null when memory runs out.
MessageQueue* MakeQueue() {
    try {
        auto queue = std::make_unique<MessageQueue>();
        return queue->inbox.Reserve() ? queue.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

MessageQueue* CurrentQueue() {
    ThreadState* state = ThisThreadsState();
    if (state == nullptr) {
        return nullptr;
    }
    if (state->queue != nullptr) {
        return state->queue;
    }
    DWORD threadId = GetCurrentThreadId();
    QueueDirectory& directory = Directory();
    std::lock_guard<std::mutex> hold(directory.mutex);
    // The thread's entry first, so that what fails after it has only the entry to take back.
    MessageQueue** entry = nullptr;
    try {
        entry = &directory.byThread[threadId];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    MessageQueue* queue = nullptr;
    if (!directory.unused.empty()) {
        queue = directory.unused.back();
        directory.unused.pop_back();
    } else if ((queue = MakeQueue()) == nullptr) {
        directory.byThread.erase(threadId);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
        queue->threadId.store(threadId, std::memory_order_seq_cst);
        queue->closed.store(false, std::memory_order_seq_cst);
        queue->inbox.Reopen();
    }
    *entry = queue;
    state->queue = queue;
    return queue;
}

MessageQueue* ExistingQueue() {
    ThreadState* state = ExistingThreadState();
    return state == nullptr ? nullptr : state->queue;
}

void RetireQueue(MessageQueue* queue) {
    QueueDirectory& directory = Directory();
    {
        std::lock_guard<std::mutex> hold(directory.mutex);
        directory.byThread.erase(queue->threadId);
    }
    std::deque<SentMessage*> unanswered;
    {
        std::lock_guard<std::mutex> hold(queue->inbox.mutex);
        queue->closed.store(true, std::memory_order_seq_cst);
        unanswered.swap(queue->sent);
        queue->sentWaiting.store(false, std::memory_order_relaxed);
    }
    for (SentMessage* sent : unanswered) {
        CompleteSent(sent, 0);
    }
    // No post gets in after this: what got in is dropped with the queue's content.
    queue->inbox.Close();
    queue->quitPosted = false;
    std::lock_guard<std::mutex> hold(directory.mutex);
    try {
        directory.unused.push_back(queue);
    } catch (const std::bad_alloc&) {
        // Never reused then, and still never freed: a producer may hold it yet.
    }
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

}  // namespace vkbplatform

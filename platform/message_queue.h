// MessageQueue: the message queue of one thread, and the per-thread state around it.
//
// Thread affinity: the owner thread alone retrieves, dispatches and waits; any thread posts
// and sends. A post takes no lock: the producer pushes a node onto the queue's inbox, a
// lock-free stack, and wakes the owner only when it sleeps. The owner takes the whole inbox
// in one exchange, turns it back into the order of posting and appends it to its private
// `local` batch, which it then works through with no lock held; so the order of posting is
// kept across all producers, and producers do not wait for each other or for the owner.
// Sent messages, timers and the owner's sleep use the queue's mutex.
//
// Queues are never freed: the queue of an ended thread is closed, emptied and later reused
// for a new thread. A producer that found a queue through a window slot can therefore always
// touch it, and learns from the slot and the queue whether its target still lives. Window
// destruction and the thread's end wait for the posts in progress (post_announcement.h), so that
// no message gets in after them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/timer_heap.h"
#include "vkbplatform.h"

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A message sent from another thread. It lives on the sender's stack; the sender waits until
// `done` is set, under the sender queue's mutex, by whoever completes the message: the owner
// thread after processing it, or the thread's end.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    struct MessageQueue* sender;
    LRESULT result = 0;
    bool done = false;
};

struct MessageFilter {
    HWND hwnd;
    UINT min;
    UINT max;

    bool Matches(const PostedMessage& posted) const {
        if (hwnd != nullptr && posted.hwnd != hwnd) {
            return false;
        }
        return (min == 0 && max == 0) || (posted.message >= min && posted.message <= max);
    }
};

// A posted message on its way to the owner, in the inbox.
struct PostedNode {
    PostedNode* next;
    PostedMessage message;
};

// Producers and the owner meet on two groups of fields, each on cache lines of its own, so
// that a steady stream of posts does not make the two threads fight over one line: the
// producers' side (the inbox, and the mutex with what it guards) and the owner's side (its
// private batch and the counters and flags it writes on every retrieval).
struct MessageQueue {
    // Producers' side.
    // The inbox: the nodes posted since the owner last took them, newest first, and their
    // number in the bits from kInboxCountShift up (a node's address fits below them; see
    // MakePostedNode). Pushed to by any thread with a compare-and-swap, emptied by the owner
    // with an exchange.
    static constexpr unsigned kInboxCountShift = 48;
    static constexpr uint64_t kInboxPointerMask = (uint64_t{1} << kInboxCountShift) - 1;
    alignas(64) std::atomic<uint64_t> inbox{0};
    static PostedNode* FirstNode(uint64_t inbox) {
        return reinterpret_cast<PostedNode*>(static_cast<uintptr_t>(inbox & kInboxPointerMask));
    }
    // An upper bound of the posted messages in the owner's `local` batch, written by the
    // owner when it takes the inbox. Together with the inbox's count it bounds the messages
    // waiting from above; only when that bound reaches VKB_POSTED_MESSAGE_LIMIT does a
    // producer read the owner's exact counts.
    std::atomic<uint64_t> localBound{0};
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> closed{false};  // the owner thread has ended; set under mutex
    // The owner sleeps on `wake` and needs a notify. Set and cleared under the mutex; a
    // producer reads it after its push and takes the mutex only when it is set.
    std::atomic<bool> waiting{false};

    // Under mutex.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<SentMessage*> sent;
    TimerHeap timers;

    // Owner's side.
    // Posted messages moved from the inbox to `local`, and taken out of `local` (retrieved or
    // dropped), since the queue was opened: what waits in `local` is their difference.
    // Written by the owner alone, read by producers when the queue looks full.
    alignas(64) std::atomic<uint64_t> taken{0};
    std::atomic<uint64_t> retrieved{0};
    // Whether `sent` may hold messages: set by senders with `sent` under the mutex, cleared
    // by the owner under the mutex when it found `sent` empty. Lets the owner look for sent
    // messages on every retrieval without taking the mutex.
    std::atomic<bool> sentWaiting{false};
    // Owner only.
    std::vector<PostedMessage> local;
    size_t head = 0;
    DWORD batchTime = 0;  // tick count when the last nodes were taken from the inbox
    bool quitPosted = false;
    int quitCode = 0;

    // Under mutex: wakes the owner if it sleeps. The caller notifies `wake` after unlocking
    // when this returns true.
    bool TakeWaiter() { return waiting.exchange(false, std::memory_order_seq_cst); }

    // Whether a push onto an inbox that holds `inboxCount` nodes would leave more than
    // VKB_POSTED_MESSAGE_LIMIT messages waiting.
    bool Full(uint64_t inboxCount) const {
        if (inboxCount + localBound.load(std::memory_order_acquire) < VKB_POSTED_MESSAGE_LIMIT) {
            return false;
        }
        uint64_t done = retrieved.load(std::memory_order_acquire);
        uint64_t inLocal = taken.load(std::memory_order_acquire) - done;
        return inboxCount + inLocal >= VKB_POSTED_MESSAGE_LIMIT;
    }

    // Owner only: one posted message has left the queue.
    void CountRetrieved() {
        retrieved.store(retrieved.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
};

// The calling thread's queue, made on first need; null only when memory runs out.
MessageQueue* CurrentQueue();

// The calling thread's queue if it has one.
MessageQueue* ExistingQueue();

// The queue of a live thread by id, null if none. The queue may close at any time after;
// a post to it checks that (queues are never freed).
MessageQueue* QueueOfThread(DWORD threadId);

// Completes a sent message with a result and wakes its sender. The message may be gone as
// soon as this returns.
void CompleteSent(SentMessage* sent, LRESULT result);

// Processes every message sent to the calling thread's queue from other threads.
void ProcessSentMessages(MessageQueue* queue);

// The CBT hook of the calling thread, if one is set.
HOOKPROC CurrentCbtHook();

// Lists a window as owned by the calling thread, so that it is destroyed when the thread
// ends; forgets it again.
void AddOwnedWindow(HWND window);
void RemoveOwnedWindow(HWND window);

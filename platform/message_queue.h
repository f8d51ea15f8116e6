// MessageQueue: the message queue of one thread, and the per-thread state around it.
//
// Thread affinity: the owner thread alone retrieves, dispatches and waits; any thread posts
// and sends. Producers take only the queue's own mutex, append to `incoming` and wake the
// owner when it sleeps. The owner moves `incoming` into its private `local` batch under the
// mutex and then works through the batch with no lock held, so the order of posting is kept
// across all producers and a steady stream of messages costs no allocation.
//
// Queues are never freed: the queue of an ended thread is closed, emptied and later reused
// for a new thread. A producer that found a queue through a window slot can therefore always
// lock it, and then learns under the lock whether the window still lives.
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

struct MessageQueue {
    std::mutex mutex;
    std::condition_variable wake;

    // Under mutex.
    DWORD threadId = 0;
    bool closed = false;   // the owner thread has ended
    bool waiting = false;  // the owner sleeps on `wake` and needs a notify
    std::vector<PostedMessage> incoming;
    std::deque<SentMessage*> sent;
    TimerHeap timers;

    // Posted messages in incoming and local, against VKB_POSTED_MESSAGE_LIMIT.
    std::atomic<uint32_t> postedCount{0};

    // Owner only.
    std::vector<PostedMessage> local;
    size_t head = 0;
    bool quitPosted = false;
    int quitCode = 0;

    // Under mutex: wakes the owner if it sleeps. The caller notifies `wake` after unlocking
    // when this returns true.
    bool TakeWaiter() {
        bool sleeping = waiting;
        waiting = false;
        return sleeping;
    }
};

// The calling thread's queue, made on first need; null only when memory runs out.
MessageQueue* CurrentQueue();

// The calling thread's queue if it has one.
MessageQueue* ExistingQueue();

// The queue of a live thread by id, with its mutex held by `hold`; null if none.
MessageQueue* LockQueueOfThread(DWORD threadId, std::unique_lock<std::mutex>& hold);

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

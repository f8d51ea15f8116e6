// MessageQueue: the message queue of one thread, and the per-thread state around it.
//
// Thread affinity: the owner thread alone retrieves, dispatches and waits; any thread posts
// and sends. Posts go to the queue's inbox without a lock (inbox.h states the protocol);
// sent messages, timers and the owner's sleep use the inbox's mutex.
//
// Queues are never freed: the queue of an ended thread is closed, emptied and later reused
// for a new thread. A producer that found a queue through a window slot can therefore always
// touch it, and learns from the slot and the queue whether its target still lives. Window
// destruction and the thread's end wait for the posts in progress, so that no message gets
// in after them.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/messages/inbox.h"
#include "platform/messages/timer_heap.h"
#include "vkbplatform.h"

namespace vkbplatform {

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
    // Set last, with the result before it; the sender may read it without the mutex while
    // it spins, and the message is gone once it has.
    std::atomic<bool> done{false};
};

struct MessageQueue {
    Inbox inbox;
    alignas(64) std::atomic<DWORD> threadId{0};

    // Under inbox.mutex.
    // The owner thread has ended: sent messages are refused from then on.
    std::atomic<bool> closed{false};
    std::deque<SentMessage*> sent;
    TimerHeap timers;

    // Whether `sent` may hold messages: set by senders with `sent` under the mutex, cleared
    // by the owner under the mutex when it found `sent` empty. Lets the owner look for sent
    // messages on every retrieval without taking the mutex.
    alignas(64) std::atomic<bool> sentWaiting{false};
    // Owner only.
    DWORD batchTime = 0;      // tick count given to the posted messages retrieved
    unsigned sinceClock = 0;  // messages retrieved since batchTime was read
    bool clockStale = true;   // the inbox was found empty since batchTime was read
    bool justWorked = false;  // the last retrieval took a posted or answered a sent message
    bool quitPosted = false;
    int quitCode = 0;
};

// The calling thread's queue, made on first need; null only when memory runs out.
MessageQueue* CurrentQueue();

// The calling thread's queue if it has one.
MessageQueue* ExistingQueue();

// The queue's thread is ending: the queue is taken out of the directory, messages still sent
// to it are answered with 0, and its inbox is closed (the posts in progress waited for) and
// emptied; then it waits to be reused for a new thread.
void RetireQueue(MessageQueue* queue);

// The queue of a live thread by id, null if none. The queue may close at any time after;
// a post to it checks that (queues are never freed).
MessageQueue* QueueOfThread(DWORD threadId);

// Completes a sent message with a result and wakes its sender. The message may be gone as
// soon as this returns.
void CompleteSent(SentMessage* sent, LRESULT result);

// Processes every message sent to the calling thread's queue from other threads; whether
// there was one.
bool ProcessSentMessages(MessageQueue* queue);

}  // namespace vkbplatform

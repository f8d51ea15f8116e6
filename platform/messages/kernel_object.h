// Kernel objects of the stand-in (events and threads) and the handles that reach them.
//
// A handle is a key into one process-wide table; the table holds a shared owner of the
// object, and every operation takes its own shared owner for the length of the call, so
// closing a handle while another thread waits on it or signals it is safe: the object lives
// until the last of them lets go. Handle values only grow and are never reused.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "vkbplatform.h"

namespace vkbplatform {

// A thread in MsgWaitForMultipleObjects, waiting on kernel objects and on its own message
// queue at once (wait_with_messages.cpp).
struct QueueWaiter;

struct KernelObject {
    enum class Kind { Event, Thread };

    explicit KernelObject(Kind objectKind) : kind(objectKind) {}
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    const Kind kind;
    std::mutex mutex;
    std::condition_variable changed;  // notified whenever `signalled` becomes true

    // Under mutex.
    bool signalled = false;   // an event that is set, a thread that has ended
    bool manualReset = true;  // events only: false resets the event on a successful wait
    DWORD threadId = 0;       // threads only: the kernel's id, while the thread lives
    // Threads that wait on this object through their message queue; each is woken when the
    // object is signalled. Entries are added and removed by the waiting threads themselves.
    std::vector<QueueWaiter*> queueWaiters;
};

// Under object.mutex, right after `signalled` became true: wakes the threads that wait on the
// object through their message queue. Takes each waiter's queue mutex inside the object's
// mutex; a waiter never takes the two the other way round.
void WakeQueueWaiters(KernelObject& object);

// Lists an object under a new handle; null when memory runs out.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null for a closed or unknown handle.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

// Takes a handle out of the table; false if it named nothing.
bool RemoveHandle(HANDLE handle);

}  // namespace vkbplatform

// MsgWaitForMultipleObjects: a wait on kernel objects that also ends when another thread sends
// a message to the calling thread, so that a thread can wait for another one that may need an
// answer from it first.
//
// The waiter sleeps on its own queue's condition variable. It registers itself with each
// object it waits on; a signaller marks it notified and wakes it under the queue's mutex
// (WakeQueueWaiters), and a sender wakes it as it wakes any sleeping owner of the queue. The
// waiter takes an object's mutex and its queue's mutex only one at a time, never nested.
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/messages/kernel_object.h"
#include "platform/messages/message_queue.h"

using vkbplatform::CurrentQueue;
using vkbplatform::ExistingQueue;
using vkbplatform::FindHandle;
using vkbplatform::KernelObject;
using vkbplatform::MessageQueue;
using vkbplatform::QueueWaiter;

namespace vkbplatform {

struct QueueWaiter {
    MessageQueue* queue;
    bool notified = false;  // under queue->inbox.mutex: an object was signalled since the last look
};

void WakeQueueWaiters(KernelObject& object) {
    for (QueueWaiter* waiter : object.queueWaiters) {
        std::lock_guard<std::mutex> hold(waiter->queue->inbox.mutex);
        waiter->notified = true;
        if (waiter->queue->inbox.TakeWaiter()) {
            waiter->queue->inbox.wake.notify_all();
        }
    }
}

}  // namespace vkbplatform

namespace {

using Clock = std::chrono::steady_clock;

// The waiter's place in the objects' lists, from registration to the end of the wait.
class Registration {
  public:
    Registration(const std::vector<std::shared_ptr<KernelObject>>& objects, QueueWaiter& waiter)
        : objects_(objects), waiter_(waiter) {}
    ~Registration() {
        for (size_t index = 0; index < registered_; ++index) {
            KernelObject& object = *objects_[index];
            std::lock_guard<std::mutex> hold(object.mutex);
            auto& list = object.queueWaiters;
            list.erase(std::remove(list.begin(), list.end(), &waiter_), list.end());
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // False when memory for an entry runs out.
    bool Register() {
        for (const std::shared_ptr<KernelObject>& object : objects_) {
            std::lock_guard<std::mutex> hold(object->mutex);
            try {
                object->queueWaiters.push_back(&waiter_);
            } catch (const std::bad_alloc&) {
                return false;
            }
            ++registered_;
        }
        return true;
    }

  private:
    const std::vector<std::shared_ptr<KernelObject>>& objects_;
    QueueWaiter& waiter_;
    size_t registered_ = 0;
};

// The index of the first signalled object, which a successful wait on an auto-reset event
// resets; nullopt if none is.
std::optional<DWORD> TakeSignalled(const std::vector<std::shared_ptr<KernelObject>>& objects) {
    for (size_t index = 0; index < objects.size(); ++index) {
        KernelObject& object = *objects[index];
        std::lock_guard<std::mutex> hold(object.mutex);
        if (object.signalled) {
            if (object.kind == KernelObject::Kind::Event && !object.manualReset) {
                object.signalled = false;
            }
            return static_cast<DWORD>(index);
        }
    }
    return std::nullopt;
}

DWORD WaitOnQueue(const std::vector<std::shared_ptr<KernelObject>>& objects, MessageQueue* queue,
                  bool watchSent, DWORD milliseconds) {
    const auto count = static_cast<DWORD>(objects.size());
    // A plain flag and time point rather than an optional, which an optimising build takes
    // for maybe uninitialised.
    const bool bounded = milliseconds != INFINITE;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(bounded ? milliseconds : 0);
    QueueWaiter waiter{queue};
    Registration registration(objects, waiter);
    if (!registration.Register()) {
        return WAIT_FAILED;
    }
    while (true) {
        if (std::optional<DWORD> signalled = TakeSignalled(objects)) {
            return WAIT_OBJECT_0 + *signalled;
        }
        std::unique_lock<std::mutex> hold(queue->inbox.mutex);
        if (waiter.notified) {
            waiter.notified = false;
            continue;
        }
        if (watchSent && !queue->sent.empty()) {
            return WAIT_OBJECT_0 + count;
        }
        if (bounded && Clock::now() >= deadline) {
            return WAIT_TIMEOUT;
        }
        // Posts wake the owner too while it sleeps here; the loop just looks again.
        if (bounded) {
            queue->inbox.SleepUntil(hold, deadline, false);
        } else {
            queue->inbox.SleepUntil(hold, std::nullopt, false);
        }
    }
}

}  // namespace

extern "C" {

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask) {
    if ((count != 0 && handles == nullptr) || count > MAXIMUM_WAIT_OBJECTS ||
        (waitAll && count > 1) || (wakeMask & ~QS_SENDMESSAGE) != 0) {
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    try {
        for (DWORD index = 0; index < count; ++index) {
            std::shared_ptr<KernelObject> object = FindHandle(handles[index]);
            if (object == nullptr) {
                return WAIT_FAILED;
            }
            objects.push_back(std::move(object));
        }
    } catch (const std::bad_alloc&) {
        return WAIT_FAILED;
    }
    // A thread without a queue has no window, so nothing can be sent to it: one object is a
    // plain wait, several are waited for on a queue made now, as the platform makes one.
    const bool watchSent = (wakeMask & QS_SENDMESSAGE) != 0;
    MessageQueue* queue = ExistingQueue();
    if ((queue == nullptr || !watchSent) && count == 1) {
        return WaitForSingleObject(handles[0], milliseconds);
    }
    if (queue == nullptr) {
        queue = CurrentQueue();
        if (queue == nullptr) {
            return WAIT_FAILED;
        }
    }
    return WaitOnQueue(objects, queue, watchSent, milliseconds);
}

}  // extern "C"

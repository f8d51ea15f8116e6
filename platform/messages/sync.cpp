// Events, waits on events and threads, and closing handles.
#include <chrono>

#include "platform/messages/kernel_object.h"

using vkbplatform::AddHandle;
using vkbplatform::FindHandle;
using vkbplatform::KernelObject;
using vkbplatform::RemoveHandle;
using vkbplatform::WakeQueueWaiters;

namespace {

// Null for a thread's handle as well as an unknown one, so SetEvent and ResetEvent cannot touch
// the flag that marks a thread's end.
std::shared_ptr<KernelObject> FindEvent(HANDLE handle) {
    std::shared_ptr<KernelObject> object = FindHandle(handle);
    return object != nullptr && object->kind == KernelObject::Kind::Event ? object : nullptr;
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
    if (name != nullptr) {
        return nullptr;
    }
    std::shared_ptr<KernelObject> event;
    try {
        event = std::make_shared<KernelObject>(KernelObject::Kind::Event);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return AddHandle(std::move(event));
}

BOOL WINAPI SetEvent(HANDLE handle) {
    std::shared_ptr<KernelObject> event = FindEvent(handle);
    if (event == nullptr) {
        return FALSE;
    }
    {
        // Changed under the mutex, so a waiter that has just found the flag false is already
        // asleep when the notify comes and cannot miss it.
        std::lock_guard<std::mutex> hold(event->mutex);
        event->signalled = true;
        WakeQueueWaiters(*event);
    }
    // Wakes every waiter even for an auto-reset event: each tests the flag again under the mutex,
    // the first clears it, and the others sleep on.
    event->changed.notify_all();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
    std::shared_ptr<KernelObject> event = FindEvent(handle);
    if (event == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = false;
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // This reference keeps the object alive through the wait, even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<KernelObject> object = FindHandle(handle);
    if (object == nullptr) {
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> hold(object->mutex);
    auto signalled = [&object] { return object->signalled; };
    if (milliseconds == INFINITE) {
        object->changed.wait(hold, signalled);
    } else if (!object->changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                         signalled)) {
        return WAIT_TIMEOUT;
    }
    // An auto-reset event is used up under the same lock as the test, so two sets before any wait
    // release one waiter. Other objects stay signalled.
    if (object->kind == KernelObject::Kind::Event && !object->manualReset) {
        object->signalled = false;
    }
    return WAIT_OBJECT_0;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    return RemoveHandle(handle) ? TRUE : FALSE;
}

}  // extern "C"

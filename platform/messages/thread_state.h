// ThreadState: what the messages keep for one thread besides its queue's content: the queue
// itself, the windows the thread owns and its CBT hooks.
//
// Thread affinity: made, used and ended by its own thread alone, so nothing in it is locked.
// Made on the thread's first need and ended by EndThreadMessages (thread_end.h, step 1), after
// which the thread gets none again.
#pragma once

#include <utility>
#include <vector>

#include "vkbplatform.h"

namespace vkbplatform {

struct MessageQueue;

struct ThreadState {
    MessageQueue* queue = nullptr;  // made on first need (CurrentQueue)
    std::vector<HWND> windows;      // owned windows, destroyed without notifications at the end
    std::vector<std::pair<HHOOK, HOOKPROC>> cbtHooks;  // the most recently set last

    ThreadState() = default;
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;
};

// The calling thread's state, made on first need; null once the thread's messages have ended,
// or when memory runs out.
ThreadState* ThisThreadsState();

// The calling thread's state if it has one; never makes it.
ThreadState* ExistingThreadState();

// Lists a window as owned by the calling thread, so that it is destroyed when the thread
// ends; false when the thread has no state or no memory for the entry (owned_windows.cpp).
bool AddOwnedWindow(HWND window);
// Forgets a window of the calling thread's list; nothing for a window not listed.
void RemoveOwnedWindow(HWND window);

// The CBT hook of the calling thread, if one is set (windows_hook.cpp).
HOOKPROC CurrentCbtHook();

}  // namespace vkbplatform

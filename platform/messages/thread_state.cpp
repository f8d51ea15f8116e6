// A thread's message state: made on first need, ended as the thread ends.
#include "platform/messages/thread_state.h"

#include "platform/messages/message_queue.h"
#include "platform/messages/thread_timers.h"
#include "platform/messages/window_class.h"
#include "platform/thread_end.h"

namespace vkbplatform {

namespace {

// Made on first need and ended by EndThreadMessages (thread_end.h, step 1).
thread_local ThreadState* CurrentThread = nullptr;
thread_local bool CurrentThreadEnded = false;

}  // namespace

ThreadState* ThisThreadsState() {
    return ThisThreads(CurrentThread, CurrentThreadEnded);
}

ThreadState* ExistingThreadState() {
    return CurrentThread;
}

// The thread is ending: its windows go without notifications and its hooks with its state,
// its timers are orphaned, and its queue is retired for reuse.
void EndThreadMessages() {
    CurrentThreadEnded = true;
    ThreadState* state = std::exchange(CurrentThread, nullptr);
    if (state == nullptr) {
        return;
    }
    for (HWND window : std::exchange(state->windows, {})) {
        DiscardWindow(window);
    }
    if (state->queue != nullptr) {
        OrphanThreadTimers(state->queue);
        RetireQueue(state->queue);
    }
    delete state;
}

}  // namespace vkbplatform

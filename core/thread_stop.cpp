// Stopping a worker that has been taken out of the tables.
#include "core/thread.h"

namespace {

// How often a destroyer whose quit was refused (the worker's queue is full) tries again
// while it waits.
constexpr DWORD SRVC_QUIT_RETRY_INTERVAL = 10;

}  // namespace

void SrvcStopThread(const SrvcThreadRecord& record, DWORD limit) {
    SrvcThread& thread = *record;
    bool posted = PostThreadMessageA(thread.threadId, SRVC_MSG_QUIT, 0, 0) != FALSE;
    if (thread.threadId == GetCurrentThreadId()) {
        // Called from a call or handler on the worker itself, which cannot wait for its own
        // end: the loop sees the quit once this dispatch returns, and the worker's share of
        // the record keeps it alive until then.
        thread.quitPending = !posted;
        return;
    }
    SetThreadPriority(thread.threadHandle, THREAD_PRIORITY_TIME_CRITICAL);
    DWORD started = GetTickCount();
    // A refused quit is posted again as the worker drains its queue; a worker that has ended
    // already (it has no queue to post to) is seen ended by the first wait.
    while (!posted) {
        DWORD elapsed = GetTickCount() - started;
        if (elapsed >= limit) {
            return;
        }
        DWORD slice =
            limit - elapsed < SRVC_QUIT_RETRY_INTERVAL ? limit - elapsed : SRVC_QUIT_RETRY_INTERVAL;
        if (WaitForSingleObject(thread.threadHandle, slice) != WAIT_TIMEOUT) {
            return;
        }
        posted = PostThreadMessageA(thread.threadId, SRVC_MSG_QUIT, 0, 0) != FALSE;
    }
    DWORD elapsed = GetTickCount() - started;
    if (elapsed < limit) {
        // A worker still busy after the limit keeps its share of the record until it ends.
        WaitForSingleObject(thread.threadHandle, limit - elapsed);
    }
}

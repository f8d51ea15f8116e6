// Stopping a worker that a destroy has unlisted, and waiting for its end.
#include "core/thread.h"

namespace {

// How often a destroyer whose quit was refused (the worker's queue is full) tries again
// while it waits.
constexpr DWORD SRVC_QUIT_RETRY_INTERVAL = 10;

// What is left of `limit` ms counted from the tick count `started`; 0 once they have passed.
DWORD SrvcTimeLeft(DWORD started, DWORD limit) {
    DWORD elapsed = GetTickCount() - started;
    return elapsed >= limit ? 0 : limit - elapsed;
}

// Waits up to `limit` ms for the thread to end, answering meanwhile the messages that other
// threads send to this one, as the platform's own cross-thread send does while it waits for
// its reply: a worker whose last call sends to its destroyer would otherwise wait on the
// destroyer while the destroyer waits on it. A waiter that is itself a worker also stops
// waiting once a destroy tells it to end (its end event): two workers destroying each other
// would otherwise both wait out the limit. The wait ends by the limit however many sends
// arrive; a send answered here may itself run client code on this thread. WAIT_OBJECT_0 once
// the thread has ended.
DWORD SrvcWaitAnsweringSends(HANDLE thread, DWORD limit) {
    const SrvcThread* self = SrvcCurrentWorker();
    HANDLE objects[2] = {thread, self != nullptr ? self->endEvent : nullptr};
    const DWORD count = objects[1] != nullptr ? 2 : 1;
    DWORD started = GetTickCount();
    for (DWORD left = limit; left > 0; left = SrvcTimeLeft(started, limit)) {
        DWORD woken = MsgWaitForMultipleObjects(count, objects, FALSE, left, QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + count) {
            return woken;
        }
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // answers the sends; takes nothing
    }
    return WaitForSingleObject(thread, 0);
}

}  // namespace

bool SrvcAwaitThreadEnd(const SrvcThread& thread, DWORD limit) {
    if (thread.threadId == GetCurrentThreadId()) {
        return false;  // a worker cannot wait for its own end
    }
    return SrvcWaitAnsweringSends(thread.threadHandle, limit) == WAIT_OBJECT_0;
}

bool SrvcStopThread(const SrvcThreadRecord& record, DWORD limit) {
    SrvcThread& thread = *record;
    bool posted = PostThreadMessageA(thread.threadId, SRVC_MSG_QUIT, 0, 0) != FALSE;
    SetEvent(thread.endEvent);  // for the worker, should it be waiting in a destroy of its own
    if (thread.threadId == GetCurrentThreadId()) {
        // Called from a call or handler on the worker itself, which cannot wait for its own
        // end: the loop sees the quit once this dispatch returns, and the worker's share of
        // the record keeps it alive until then.
        thread.quitPending = !posted;
        return false;
    }
    // The destroyer is blocked until the worker has drained its queue and ended: ahead of the
    // process's other threads, the worker gets there sooner. Best effort, the result unread:
    // a process may lack the right to raise a thread so far.
    SetThreadPriority(thread.threadHandle, THREAD_PRIORITY_TIME_CRITICAL);
    DWORD started = GetTickCount();
    // A refused quit is posted again as the worker drains its queue; a worker that has ended
    // already (it has no queue to post to) is seen ended by the first wait.
    while (!posted) {
        DWORD left = SrvcTimeLeft(started, limit);
        if (left == 0) {
            return false;
        }
        DWORD slice = left < SRVC_QUIT_RETRY_INTERVAL ? left : SRVC_QUIT_RETRY_INTERVAL;
        DWORD woken = SrvcWaitAnsweringSends(thread.threadHandle, slice);
        if (woken != WAIT_TIMEOUT) {
            return woken == WAIT_OBJECT_0;
        }
        posted = PostThreadMessageA(thread.threadId, SRVC_MSG_QUIT, 0, 0) != FALSE;
    }
    // A worker still busy after the limit keeps its share of the record until it ends.
    return SrvcWaitAnsweringSends(thread.threadHandle, SrvcTimeLeft(started, limit)) ==
           WAIT_OBJECT_0;
}

// SrvcThread: one worker thread made by AuSrvcThreadCreate, which owns one service window
// and runs the library's message loop until it receives SRVC_MSG_QUIT (or the platform's
// WM_QUIT).
//
// Ownership: the record is shared. The creator holds it during the start, ThreadTable from
// listing until the worker has ended after a destroy (or a destroy finds it ended), each
// destroyer while it stops the thread or waits for its end, and the worker thread for its
// whole life. The last owner frees it and closes the handles still held, so a worker that is
// late to start or to end never touches a freed record, and a creator or destroyer that gave
// up never leaks one.
//
// A worker's context ends when its loop does: the worker itself takes its window out of
// WindowTable and ends the bindings of instances to its id, in one step under RegistryLock,
// before it destroys the window (AuSrvcThreadDestroy has done the same already when it is
// the cause). It stays in ThreadTable until a destroy, marked `ending`, has seen it end: so
// every destroy of it, the second included, waits for that end.
#pragma once

#include <atomic>
#include <memory>

#include "core/service_window.h"
#include "vkbcore.h"

// The start-up handshake's one decision, taken by whichever side moves it from Starting
// first: the worker when its window exists (Ready), or a creator whose wait ran out
// (Abandoned). A worker that finds Abandoned destroys its window and ends without entering
// its loop; a creator that finds Ready treats the start as a success.
enum class SrvcStartState { Starting, Ready, Abandoned };

struct SrvcThread {
    // Fields written before the thread starts, read by the worker.
    HANDLE startEvent = nullptr;  // the handshake's event; see SrvcStartThread for who closes it
    HMODULE module = nullptr;     // owner of the worker's window: ModuleHandle
    SrvcMessageHandler handler = nullptr;  // given to the window by the worker itself

    // Written by the creator once the thread runs; read by the destroyer and the last owner.
    HANDLE threadHandle = nullptr;
    DWORD threadId = 0;

    // Made with the start event, closed by the last owner: set by the first destroy, so that
    // the worker, should it be waiting in a destroy of its own, stops waiting and ends.
    HANDLE endEvent = nullptr;
    // Under RegistryLock: a destroy has begun (the first one unlisted the context).
    bool ending = false;

    // The worker's own: its window's holder, made and freed by the worker (null before it
    // starts and after it ends), and a quit that AuSrvcThreadDestroy on the worker's own
    // thread could not post yet.
    SrvcWindow* window = nullptr;
    bool quitPending = false;

    // Written by the worker before it moves `start` to Ready, read by the creator after.
    HWND windowHandle = nullptr;
    std::atomic<SrvcStartState> start{SrvcStartState::Starting};

    SrvcThread() = default;
    SrvcThread(const SrvcThread&) = delete;
    SrvcThread& operator=(const SrvcThread&) = delete;
    ~SrvcThread();
};

using SrvcThreadRecord = std::shared_ptr<SrvcThread>;

// The time limits of the start-up handshake and of the wait for a worker's end,
// SRVC_THREAD_START_LIMIT and SRVC_THREAD_END_LIMIT, are part of the contract: vkbcore.h.

// The start-up handshake: starts SrvcThreadMain on the record and waits up to `limit` ms for
// its window. The new thread id, or 0 when no worker was started or it did not become ready
// in time (a late worker then ends by itself).
DWORD SrvcStartThread(const SrvcThreadRecord& record, HMODULE module, DWORD limit);

// Lists a started worker in ThreadTable and WindowTable as one step under RegistryLock.
// False, listing nothing, when either table already holds its id: an entry left by an ended
// thread whose id the system gave to this one.
bool SrvcListThread(const SrvcThreadRecord& record);

// With RegistryLock held: the end of a worker's context. Its WindowTable entry goes (if it
// still names the worker's window), and every instance bound to its id comes to hold 0, so
// that no call by such an instance ever reaches a later thread given the same id.
void SrvcUnlistContext(DWORD threadId, HWND window);

// Tells a worker that a destroy has unlisted to end, and waits up to `limit` ms for it. True
// once it has ended. On the worker's own thread it does not wait: the worker ends once the
// current dispatch returns to its loop.
bool SrvcStopThread(const SrvcThreadRecord& record, DWORD limit);

// Waits up to `limit` ms for a worker to end, answering meanwhile the messages sent to the
// calling thread. A caller that is itself a worker told to end stops waiting then. True once
// the worker has ended.
bool SrvcAwaitThreadEnd(const SrvcThread& thread, DWORD limit);

// The calling thread's own record if it is a worker, else null.
SrvcThread* SrvcCurrentWorker();

// The worker's body; the argument is a heap-held SrvcThreadRecord that it takes over. A
// client function that throws on a worker ends the process: nothing on a worker catches.
unsigned WINAPI SrvcThreadMain(void* argument) noexcept;

// AuSrvcThreadCreate: starts a worker thread with its own service window and message loop,
// and lists it as a context (core/thread_listing.cpp).
#include <new>

#include "core/library_state.h"
#include "core/thread.h"

SrvcResult SRVC_CALL AuSrvcThreadCreate(DWORD* threadId, HWND* window, SrvcMessageHandler handler) {
    // Without both out variables the caller could never reach or destroy the worker: none
    // is started, and nothing is written.
    if (threadId == nullptr || window == nullptr || handler == nullptr) {
        return SRVC_FAILED;
    }
    SrvcThreadRecord record;
    try {
        record = std::make_shared<SrvcThread>();
    } catch (const std::bad_alloc&) {
        *threadId = 0;
        return SRVC_FAILED;
    }
    record->handler = handler;
    DWORD id = SrvcStartThread(record, ModuleHandle, SRVC_THREAD_START_LIMIT);
    if (id == 0) {
        *threadId = 0;
        return SRVC_FAILED;  // a late worker ends by itself and lets go of its share
    }
    if (!SrvcListThread(record)) {
        // Unreachable by any export, so it must not run on: end it again.
        SrvcStopThread(record, SRVC_THREAD_END_LIMIT);
        *threadId = 0;
        return SRVC_FAILED;
    }
    *threadId = id;
    *window = record->windowHandle;
    return SRVC_OK;
}

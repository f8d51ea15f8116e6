// AuSrvcThreadCreate: starts a worker thread with its own service window and message loop,
// and lists it as a context.
#include <new>

#include "core/library_state.h"
#include "core/thread.h"

bool SrvcListThread(const SrvcThreadRecord& record) {
    DWORD id = record->threadId;
    HWND window = record->windowHandle;
    SrvcLock hold(LibraryState.RegistryLock);  // ThreadTable and WindowTable, as one step
    if (LibraryState.ThreadTable.Contains(id) || LibraryState.WindowTable.Contains(id)) {
        return false;
    }
    if (!LibraryState.ThreadTable.InsertIfAbsent(id, record)) {
        return false;
    }
    if (!LibraryState.WindowTable.InsertIfAbsent(id, window)) {
        // Only when memory for the entry cannot be had; the worker is not reachable.
        SrvcThreadRecord taken = LibraryState.ThreadTable.Remove(id);
        return false;  // `taken` is not the last share: the caller holds one
    }
    return true;
}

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

// AuSrvcThreadDestroy: takes a worker out of the tables, tells it to end and waits for it.
#include "core/library_state.h"
#include "core/thread.h"

SrvcResult SRVC_CALL AuSrvcThreadDestroy(DWORD threadId) {
    SrvcThreadRecord record;
    {
        SrvcLock hold(LibraryState.RegistryLock);  // both removals as one step
        if (!LibraryState.ThreadTable.Contains(threadId)) {
            return SRVC_OK;  // never listed, or destroyed already
        }
        LibraryState.WindowTable.Remove(threadId);
        record = LibraryState.ThreadTable.Remove(threadId);
    }
    // From here on no export reaches the worker. The record is let go of with no lock held;
    // if the worker is still running, its own share keeps the record alive.
    SrvcStopThread(record, SRVC_THREAD_END_LIMIT);
    return SRVC_OK;
}

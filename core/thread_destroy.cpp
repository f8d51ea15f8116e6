// AuSrvcThreadDestroy: takes a worker out of the tables, tells it to end and waits for it.
#include "core/library_state.h"
#include "core/thread.h"

// The first destroy of a worker unlists its context and tells it to end; a destroy that
// finds one under way only waits for the same end. Either returns once the worker has ended
// (or the limit has passed), except a destroy made on the worker itself, which cannot wait
// for its own end, and one made by a worker that is being destroyed itself, which stops
// waiting then. The worker leaves ThreadTable once a destroy has seen it end, or at its own
// end after a destroy began, so a later destroy finds it only while there is an end to wait
// for.
SrvcResult SRVC_CALL AuSrvcThreadDestroy(DWORD threadId) {
    SrvcThreadRecord record;
    bool first = false;
    {
        SrvcLock hold(LibraryState.RegistryLock);  // ThreadTable, WindowTable, InstanceTable
        record = LibraryState.ThreadTable.Lookup(threadId);
        if (record == nullptr) {
            return SRVC_OK;  // never listed, or destroyed already
        }
        first = !record->ending;
        if (first) {
            record->ending = true;
            SrvcUnlistContext(threadId, record->windowHandle);
        }
    }
    // From here on no export reaches the worker. The record is let go of with no lock held;
    // if the worker is still running, its own share keeps the record alive.
    bool ended = first ? SrvcStopThread(record, SRVC_THREAD_END_LIMIT)
                       : SrvcAwaitThreadEnd(*record, SRVC_THREAD_END_LIMIT);
    if (ended) {
        SrvcThreadRecord listed;  // let go of after the lock
        SrvcLock hold(LibraryState.RegistryLock);
        if (LibraryState.ThreadTable.Lookup(threadId) == record) {
            listed = LibraryState.ThreadTable.Remove(threadId);
        }
    }
    return SRVC_OK;
}

// AuSrvcBindInstanceToContext: binds an instance to a context once and for all.
#include "core/library_state.h"

// Any nonzero context is accepted, also one with no service window or no thread: calls by
// the instance then fail at the window lookup. No export unbinds or rebinds.
SrvcResult SRVC_CALL AuSrvcBindInstanceToContext(UINT_PTR instance, DWORD context) {
    if (instance == 0) {
        return SRVC_FAILED;
    }
    if (context == 0) {
        context = GetCurrentThreadId();  // never 0
    }
    SrvcLock hold(LibraryState.RegistryLock);  // InstanceTable
    // A second binding fails and leaves the first in place, to the same context or another.
    return LibraryState.InstanceTable.InsertIfAbsent(instance, context) ? SRVC_OK : SRVC_FAILED;
}

// AuSrvcChangeContext: runs a call on the thread of a context. The caller never waits for
// it: SRVC_OK says only that the call was queued behind what the context already has.
#include "context/context_window.h"
#include "core/call.h"

SrvcResult SRVC_CALL AuSrvcChangeContext(DWORD context, SrvcCallProc function, UINT_PTR first,
                                         UINT_PTR second) {
    if (function == nullptr) {
        return SRVC_FAILED;
    }
    HWND window = SrvcContextWindow(context);
    if (window == nullptr) {
        return SRVC_FAILED;
    }
    return SrvcPostCall(window, function, first, second);
}

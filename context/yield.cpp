// AuSrvcYield: runs a call later on the calling thread itself, once it is back in its
// message loop and the loop reaches the call. Fails on a thread without a service window.
#include "context/context_window.h"
#include "core/call.h"

SrvcResult SRVC_CALL AuSrvcYield(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
    if (function == nullptr) {
        return SRVC_FAILED;
    }
    HWND window = SrvcContextWindow(GetCurrentThreadId());
    if (window == nullptr) {
        return SRVC_FAILED;
    }
    return SrvcPostCall(window, function, first, second);
}

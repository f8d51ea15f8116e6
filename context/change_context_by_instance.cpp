// AuSrvcChangeContextByInstance: runs a call on the thread of an instance's context.
#include "context/context_window.h"
#include "core/call.h"

SrvcResult SRVC_CALL AuSrvcChangeContextByInstance(UINT_PTR instance, SrvcCallProc function,
                                                   UINT_PTR first, UINT_PTR second) {
    if (function == nullptr) {
        return SRVC_FAILED;
    }
    HWND window = SrvcInstanceWindow(instance);
    if (window == nullptr) {
        return SRVC_FAILED;
    }
    return SrvcPostCall(window, function, first, second);
}

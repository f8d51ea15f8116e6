// AuSrvcYieldToMain: runs a call later on the main thread, the one of the first start-up.
#include "core/call.h"
#include "core/library_state.h"

SrvcResult SRVC_CALL AuSrvcYieldToMain(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
    if (function == nullptr) {
        return SRVC_FAILED;
    }
    HWND main = MainWindowHandle.load(std::memory_order_acquire);
    if (main == nullptr) {
        return SRVC_FAILED;
    }
    return SrvcPostCall(main, function, first, second);
}

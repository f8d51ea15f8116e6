// Marshalled calls: made by the poster, owned by the target window once posted.
#include "core/call.h"

#include <memory>
#include <new>

SrvcResult SrvcPostCall(HWND target, SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
    auto* call = new (std::nothrow) SrvcCall{function, first, second};
    if (call == nullptr) {
        return SRVC_FAILED;
    }
    if (!PostMessageA(target, SRVC_MSG_CALL, 0, reinterpret_cast<LPARAM>(call))) {
        delete call;
        return SRVC_FAILED;
    }
    // Accepted: the record now belongs to the target window's procedure.
    return SRVC_OK;
}

void SrvcRunCall(SrvcCall* call) {
    std::unique_ptr<SrvcCall> owned(call);
    if (owned != nullptr && owned->function != nullptr) {
        owned->function(owned->first, owned->second);
    }
}

void SrvcDropCall(SrvcCall* call) { delete call; }

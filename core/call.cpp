// Marshalled calls: made by the poster, owned by the target window once posted.
//
// Records are made on the posting thread and freed on the target thread, so they are
// recycled between threads in bundles (common/bundle_recycler.h): a steady stream of calls
// from any thread to any other costs no allocation. The calling thread's cache is ended by
// SrvcThreadDetach (core/thread_detach.h) through SrvcEndCallCache.
#include "core/call.h"

#include <new>

#include "common/bundle_recycler.h"
#include "core/thread_detach.h"
#include "core/thread_slot.h"

namespace {

struct SrvcCallHooks {
    static void OnThreadHolds() { SrvcWatchThreadEnd(); }
    template <class Cache>
    static Cache* PerThread() {
        return SrvcThreadSlot<Cache>::Get();
    }
};

using SrvcCallRecycler = BundleRecycler<SrvcCall, 32, SrvcCallHooks>;

}  // namespace

SrvcResult SrvcPostCall(HWND target, SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
    void* storage = SrvcCallRecycler::Take();
    if (storage == nullptr) {
        return SRVC_FAILED;
    }
    auto* call = new (storage) SrvcCall{function, first, second};
    if (!PostMessageA(target, SRVC_MSG_CALL, 0, reinterpret_cast<LPARAM>(call))) {
        // Refused: the record is freed at once rather than cached, so that a failed post
        // leaves nothing allocated behind.
        call->~SrvcCall();
        SrvcCallRecycler::Free(call);
        return SRVC_FAILED;
    }
    // Accepted: the record now belongs to the target window's procedure.
    return SRVC_OK;
}

void SrvcRunCall(SrvcCall* call) {
    if (call == nullptr) {
        return;
    }
    if (call->function != nullptr) {
        call->function(call->first, call->second);
    }
    SrvcDropCall(call);
}

void SrvcDropCall(SrvcCall* call) {
    if (call != nullptr) {
        call->~SrvcCall();
        SrvcCallRecycler::Give(call);
    }
}

void SrvcEndCallCache() {
    SrvcCallRecycler::EndThread();
}

// Marshalled calls: made by the poster, owned by the target window once posted.
//
// Records are made on the posting thread and freed on the target thread, so they are
// recycled between threads in bundles (common/bundle_recycler.h): a steady stream of calls
// from any thread to any other costs no allocation. The calling thread's cache is ended by
// SrvcThreadDetach (core/thread_detach.h) through SrvcEndCallCache.
#include "core/call.h"

#include <new>

#include "common/bundle_recycler.h"
#include "core/process_attach.h"
#include "core/thread_detach.h"
#include "core/thread_slot.h"

namespace {

struct SrvcCallHooks {
    static void OnThreadHolds() { SrvcWatchThreadEnd(); }
    static bool MayFreeAtEnd() { return !SrvcProcessEnds(); }
    template <class Cache>
    static Cache* PerThread() {
        return SrvcThreadSlot<Cache>::Get();
    }
};

// The depot holds as many records as one queue may hold posted messages
// (VKB_POSTED_MESSAGE_LIMIT), so that a producer that runs a full queue's worth ahead of its
// worker (a burst of posts, then the worker catching up) takes them all back the next time
// instead of making most of them again: with the default depot of 2,048 records, a burst of
// 8,000 calls made and freed some 6,000 records through the allocator each time.
constexpr unsigned kCallBundle = 32;
using SrvcCallRecycler = BundleRecycler<SrvcCall, kCallBundle, SrvcCallHooks,
                                        (VKB_POSTED_MESSAGE_LIMIT + kCallBundle - 1) / kCallBundle>;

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
    // The record is the library's: it goes back whether the client's function returns or
    // throws (on a client's own loop, which may catch what its function threw). Given back
    // in a handler that throws again, not by a destructor run while unwinding: GCC 12 (-O3)
    // drops the store of the thread's cache count made right before the unwinding resumes,
    // and the record was lost in the cache.
    if (call->function != nullptr) {
        try {
            call->function(call->first, call->second);
        } catch (...) {
            SrvcDropCall(call);
            throw;
        }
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

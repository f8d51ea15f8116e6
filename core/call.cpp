// Marshalled calls: made by the poster, owned by the target window once posted.
//
// A call record is made on the posting thread and freed on the target thread, which sends a
// plain new/delete pair through the allocator's slowest path: every record is freed into a
// thread that never allocates one. Records are therefore recycled in bundles: the thread
// that runs calls collects their records in a bundle of its own and, once it is full, hands
// the bundle to a shared depot (one lock per bundle); a posting thread takes its records
// from a bundle it got from the depot, and allocates only when the depot is empty. So a
// steady stream of calls from any thread to any other costs no allocation at all.
//
// A thread uses only full bundles from the depot, never the records it collected itself;
// until a bundle fills, every record is made with new. The depot holds a bounded number of
// bundles, whatever is beyond is freed, and a thread's own bundles are freed when it ends.
#include "core/call.h"

#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace {

// A record's storage while it waits in a bundle.
struct SrvcFreeCall {
    SrvcFreeCall* next;
};
static_assert(sizeof(SrvcFreeCall) <= sizeof(SrvcCall) &&
              alignof(SrvcFreeCall) <= alignof(SrvcCall));

constexpr unsigned kBundleCalls = 32;
constexpr unsigned kDepotBundles = 64;

// Full bundles waiting for a posting thread. Made on first use and never destroyed: threads
// may still give records back while the process ends.
class SrvcCallDepot {
  public:
    static SrvcCallDepot& Instance() {
        static SrvcCallDepot* depot = new SrvcCallDepot;
        return *depot;
    }

    // Takes a bundle of kBundleCalls records; false when the depot is empty.
    SrvcFreeCall* Take() {
        std::lock_guard<std::mutex> hold(mutex_);  // guards bundles_ and count_
        return count_ == 0 ? nullptr : bundles_[--count_];
    }

    // Keeps a full bundle; false when the depot is full and the caller must free it.
    bool Put(SrvcFreeCall* bundle) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (count_ == kDepotBundles) {
            return false;
        }
        bundles_[count_++] = bundle;
        return true;
    }

  private:
    std::mutex mutex_;
    SrvcFreeCall* bundles_[kDepotBundles] = {};
    unsigned count_ = 0;
};

void FreeBundle(SrvcFreeCall* record) {
    while (record != nullptr) {
        SrvcFreeCall* next = record->next;
        record->~SrvcFreeCall();
        ::operator delete(record);
        record = next;
    }
}

// The calling thread's two bundles: `ready`, records to post (from the depot), and
// `collected`, records of calls this thread ran (on their way to the depot). Touched by its
// own thread only.
class SrvcCallCache {
  public:
    SrvcCallCache() = default;
    SrvcCallCache(const SrvcCallCache&) = delete;
    SrvcCallCache& operator=(const SrvcCallCache&) = delete;
    ~SrvcCallCache() {
        FreeBundle(std::exchange(ready_, nullptr));
        FreeBundle(std::exchange(collected_, nullptr));
        // A call made or run by code that runs later in this thread's end bypasses the cache.
        ended_ = true;
    }

    // A record for a new call, or null when none is cached and memory runs out.
    SrvcCall* Make(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
        if (ready_ == nullptr && !ended_) {
            ready_ = SrvcCallDepot::Instance().Take();
        }
        void* storage = ready_;
        if (storage != nullptr) {
            ready_ = ready_->next;
            static_cast<SrvcFreeCall*>(storage)->~SrvcFreeCall();
        } else {
            storage = ::operator new(sizeof(SrvcCall), std::nothrow);
            if (storage == nullptr) {
                return nullptr;
            }
        }
        return new (storage) SrvcCall{function, first, second};
    }

    // Takes back the record of a call that has run or been dropped.
    void Collect(SrvcCall* call) {
        call->~SrvcCall();
        if (ended_) {
            ::operator delete(call);
            return;
        }
        collected_ = new (call) SrvcFreeCall{collected_};
        if (++collectedCount_ < kBundleCalls) {
            return;
        }
        SrvcFreeCall* bundle = std::exchange(collected_, nullptr);
        collectedCount_ = 0;
        if (!SrvcCallDepot::Instance().Put(bundle)) {
            FreeBundle(bundle);
        }
    }

  private:
    SrvcFreeCall* ready_ = nullptr;
    SrvcFreeCall* collected_ = nullptr;
    unsigned collectedCount_ = 0;
    bool ended_ = false;
};

thread_local SrvcCallCache CallCache;

}  // namespace

SrvcResult SrvcPostCall(HWND target, SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
    SrvcCall* call = CallCache.Make(function, first, second);
    if (call == nullptr) {
        return SRVC_FAILED;
    }
    if (!PostMessageA(target, SRVC_MSG_CALL, 0, reinterpret_cast<LPARAM>(call))) {
        call->~SrvcCall();
        ::operator delete(call);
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
    CallCache.Collect(call);
}

void SrvcDropCall(SrvcCall* call) {
    if (call != nullptr) {
        CallCache.Collect(call);
    }
}

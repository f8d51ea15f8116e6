// AuSrvcTimerStart: a one-shot timer whose callback runs on the calling thread, from its
// message loop.
#include <memory>
#include <new>

#include "core/library_state.h"
#include "timer/timer.h"

SrvcResult SRVC_API AuSrvcTimerStart(UINT_PTR* timerId, DWORD elapse, SrvcTimerCallback callback,
                                     UINT_PTR argument) {
    // Nowhere to hand the id to: nothing is made, so no timer runs that no one can stop.
    if (timerId == nullptr || callback == nullptr) {
        return SRVC_FAILED;
    }
    std::unique_ptr<SrvcTimer> timer(new (std::nothrow) SrvcTimer(callback, argument));
    if (timer == nullptr) {
        return SRVC_FAILED;
    }
    // Made before the lock is taken. It cannot expire before the entry exists: expiries are
    // dispatched only by this thread's own message loop.
    UINT_PTR id = SetTimer(nullptr, 0, elapse, SrvcTimerProc);
    if (id == 0) {
        return SRVC_FAILED;
    }
    timer->SetId(id);
    // An entry already under this id is stale: the platform hands an id out again only once
    // its timer is gone (killed behind the library's back), so the old record can never
    // fire. It is replaced, and freed here once the lock is released; the new timer must not
    // fail on its account.
    std::unique_ptr<SrvcTimer> stale;
    bool entered;
    {
        SrvcLock hold(LibraryState.TimerLock);  // guards TimerTable
        stale.reset(LibraryState.TimerTable.Remove(id));
        entered = LibraryState.TimerTable.InsertIfAbsent(id, timer.get());
    }
    if (!entered) {
        // No memory for the entry. Leave nothing behind.
        KillTimer(nullptr, id);
        return SRVC_FAILED;
    }
    // The table owns the record now.
    timer.release();
    *timerId = id;
    return SRVC_OK;
}

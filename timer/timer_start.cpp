// AuSrvcTimerStart: a one-shot timer whose callback runs on the calling thread, from its
// message loop.
#include "core/library_hold.h"
#include "core/library_state.h"
#include "timer/timer.h"
#include "timer/timer_records.h"

namespace {

enum class Entered { kYes, kNoRoom, kFailed };

// Under TimerLock: makes the record of platform timer `id` and lists it. An entry already
// under this id is stale: the platform hands an id out again only once its timer is gone
// (killed behind the library's back), so the old record can never fire. It is replaced and
// ended (*stale: its hold is the caller's to end); the new timer must not fail on its
// account.
Entered EnterTimer(UINT_PTR id, SrvcTimerCallback callback, UINT_PTR argument, bool* stale) {
    SrvcTimer* timer = SrvcMakeTimer(callback, argument);
    if (timer == nullptr) {
        return Entered::kNoRoom;
    }
    timer->SetId(id);
    if (SrvcTimer* old = LibraryState.TimerTable.Remove(id)) {
        SrvcEndTimer(old);
        *stale = true;
    }
    if (!LibraryState.TimerTable.InsertIfAbsent(id, timer)) {
        SrvcEndTimer(timer);  // no memory for the entry
        return Entered::kFailed;
    }
    return Entered::kYes;  // the table owns the record now
}

}  // namespace

SrvcResult SRVC_CALL AuSrvcTimerStart(UINT_PTR* timerId, DWORD elapse, SrvcTimerCallback callback,
                                      UINT_PTR argument) {
    // Nowhere to hand the id to: nothing is made, so no timer runs that no one can stop.
    if (timerId == nullptr || callback == nullptr) {
        return SRVC_FAILED;
    }
    // Made before the lock is taken, and before its record, which is made with the entry in
    // one hold of the lock. It cannot expire before the entry exists: expiries are dispatched
    // only by this thread's own message loop.
    UINT_PTR id = SetTimer(nullptr, 0, elapse, SrvcTimerProc);
    if (id == 0) {
        return SRVC_FAILED;
    }
    SrvcTakeLibraryHold();  // the platform timer's, until it is killed (timer/timer.h)
    Entered entered;
    bool stale = false;
    {
        SrvcLock hold(LibraryState.TimerLock);  // guards TimerTable and TimerRecords
        entered = EnterTimer(id, callback, argument, &stale);
    }
    if (entered == Entered::kNoRoom) {
        // Every record's storage is in use: a chunk more, allocated with no lock held. Another
        // start may have added one meanwhile; the pool takes this one too, and its fresh
        // blocks have room for this record in the same hold of the lock, so once is enough.
        void* chunk = decltype(LibraryState.TimerRecords)::NewChunk();
        if (chunk == nullptr) {
            entered = Entered::kFailed;
        } else {
            SrvcLock hold(LibraryState.TimerLock);
            LibraryState.TimerRecords.AddChunk(chunk);
            entered = EnterTimer(id, callback, argument, &stale);
        }
    }
    if (stale) {
        SrvcEndLibraryHoldInExport();  // the gone timer's; this one holds the library
    }
    if (entered != Entered::kYes) {
        // Leave nothing behind.
        KillTimer(nullptr, id);
        SrvcEndLibraryHoldInExport();
        return SRVC_FAILED;
    }
    *timerId = id;
    return SRVC_OK;
}

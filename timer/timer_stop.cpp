// AuSrvcTimerStop: stops a running timer before it expires; its callback never runs.
#include "core/library_hold.h"
#include "core/library_state.h"
#include "timer/timer.h"
#include "timer/timer_records.h"

SrvcResult SRVC_CALL AuSrvcTimerStop(UINT_PTR timerId) {
    DWORD owner = 0;
    {
        SrvcLock hold(LibraryState.TimerLock);  // guards TimerTable and TimerRecords
        SrvcTimer* timer = LibraryState.TimerTable.Remove(timerId);
        if (timer == nullptr) {
            // Never started, stopped already, or expired (its callback may be running now).
            return SRVC_FAILED;
        }
        // Removing the entry made this stop the record's owner: a later expiry of the id
        // finds nothing. The kill needs only the id, and a failed kill (someone killed the
        // platform timer behind the library's back) changes nothing about that, so the
        // record is ended at once, in the same hold of the lock.
        owner = timer->thread;
        SrvcEndTimer(timer);
    }
    // Killed, or not there to kill on its own thread: its hold ends. Refused on another
    // thread, the platform timer lives on until its late expiry, which ends the hold.
    if (KillTimer(nullptr, timerId) || owner == GetCurrentThreadId()) {
        SrvcEndLibraryHoldInExport();
    }
    return SRVC_OK;
}

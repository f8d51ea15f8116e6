// AuSrvcTimerStop: stops a running timer before it expires; its callback never runs.
#include <memory>

#include "core/library_state.h"
#include "timer/timer.h"

SrvcResult SRVC_API AuSrvcTimerStop(UINT_PTR timerId) {
    std::unique_ptr<SrvcTimer> timer;
    {
        SrvcLock hold(LibraryState.TimerLock);  // guards TimerTable
        timer.reset(LibraryState.TimerTable.Remove(timerId));
    }
    if (timer == nullptr) {
        // Never started, stopped already, or expired (its callback may be running now).
        return SRVC_FAILED;
    }
    // Removing the entry made this stop the record's owner: a later expiry of the id finds
    // nothing. A failed kill (someone killed the platform timer behind the library's back)
    // changes nothing about that, so the record is freed in either case.
    KillTimer(nullptr, timerId);
    return SRVC_OK;
}

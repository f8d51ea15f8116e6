// SrvcTimerProc: the expiry of a library timer, on the thread that started it.
#include "core/library_state.h"
#include "timer/timer.h"
#include "timer/timer_records.h"

void CALLBACK SrvcTimerProc(HWND, UINT, UINT_PTR timerId, DWORD) {
    SrvcTimer* timer;
    {
        SrvcLock hold(LibraryState.TimerLock);  // guards TimerTable and TimerRecords
        timer = LibraryState.TimerTable.Remove(timerId);
    }
    if (timer == nullptr) {
        // Stopped meanwhile, or a late expiry. Only the library's own timers reach this
        // procedure, and this is the timer's own thread, where a kill cannot fail: a stop
        // from another thread removed the entry but could not kill the platform timer (the
        // platform refuses another thread's kill), which would otherwise go on expiring here
        // for ever. Killing a timer that a stop killed already only fails.
        KillTimer(nullptr, timerId);
        return;
    }
    // Removing the entry made this expiry the record's owner. Platform timers repeat, so the
    // timer is killed before the callback runs; the callback may then start, stop and call
    // anything, since no lock is held.
    KillTimer(nullptr, timerId);
    // The record is ended whether the callback returns or throws (on a client's own loop,
    // which may catch what its callback threw).
    struct End {
        SrvcTimer* timer;
        ~End() {
            SrvcLock hold(LibraryState.TimerLock);
            SrvcEndTimer(timer);
        }
    } end{timer};
    timer->Fire();
}

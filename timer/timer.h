// SrvcTimer: the record of one running one-shot timer, and SrvcTimerProc, the platform
// timer procedure behind every timer that AuSrvcTimerStart makes.
//
// Ownership: AuSrvcTimerStart makes the record and hands it to TimerTable; from then on it
// belongs to the table while its entry exists, and afterwards to whichever of
// AuSrvcTimerStop and SrvcTimerProc removed the entry under TimerLock. The other one finds
// nothing, so a record is only ever touched by one thread at a time and needs no lock of
// its own.
#pragma once

#include "vkbcore.h"

struct SrvcTimer {
    DWORD active = 1;  // 1 until the record has fired or been disarmed
    SrvcTimerCallback callback;
    UINT_PTR argument;
    UINT_PTR timerId = 0;  // the platform timer's id; 0 before it exists and after disarming

    SrvcTimer(SrvcTimerCallback timerCallback, UINT_PTR timerArgument)
        : callback(timerCallback), argument(timerArgument) {}
    SrvcTimer(const SrvcTimer&) = delete;
    SrvcTimer& operator=(const SrvcTimer&) = delete;

    // Once, right after the platform timer has been made.
    void SetId(UINT_PTR id) { timerId = id; }

    // Calls the callback with the timer id and the argument, the first time only.
    void Fire() {
        if (active == 0) {
            return;
        }
        if (callback != nullptr) {
            callback(timerId, argument);
        }
        active = 0;
    }

    // Makes the record inert: it will not fire. 1 if it was still active, else 0.
    DWORD Disarm() {
        if (active == 0) {
            return 0;
        }
        active = 0;
        timerId = 0;
        return 1;
    }
};

// Called by the platform on the thread that started the timer, from the dispatch of its
// expiry. Only the timer id is used; an id that TimerTable does not hold is ignored.
void CALLBACK SrvcTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);

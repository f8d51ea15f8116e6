// SrvcTimer: the record of one running one-shot timer, and SrvcTimerProc, the platform
// timer procedure behind every timer that AuSrvcTimerStart makes.
//
// Ownership: AuSrvcTimerStart makes the record and hands it to TimerTable; from then on it
// belongs to the table while its entry exists, and afterwards to whichever of
// AuSrvcTimerStop and SrvcTimerProc removed the entry under TimerLock. The other one finds
// nothing, so a record is only ever touched by one thread at a time and needs no lock of
// its own.
#pragma once

#include "core/linked_registry.h"
#include "vkbcore.h"

// The record carries its own TimerTable entry (the link), so that listing a timer
// allocates nothing beyond the record.
struct SrvcTimer : SrvcRegistryLink<UINT_PTR> {
    DWORD active = 1;  // 1 until the record has fired or been disarmed
    SrvcTimerCallback callback;
    UINT_PTR argument;
    UINT_PTR timerId = 0;  // the platform timer's id; 0 before it exists and after disarming
    DWORD thread;          // the thread that started it, whose loop its expiry reaches

    SrvcTimer(SrvcTimerCallback timerCallback, UINT_PTR timerArgument)
        : callback(timerCallback), argument(timerArgument), thread(GetCurrentThreadId()) {}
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

// Every platform timer of the library holds the library loaded (core/library_hold.h) from its
// start until it is killed: by its expiry, or by a stop whose kill succeeds or is made on the
// timer's own thread (where the platform timer can fail to die only if it is gone already).
// A stop from another thread whose kill the platform refuses leaves the hold to the late
// expiry, which kills the timer.

// Called by the platform on the thread that started the timer, from the dispatch of its
// expiry. Only the timer id is used; an id that TimerTable does not hold is ignored.
// Written for each platform in timer/<platform>/timer_proc_tail.cpp: it runs SrvcTimerExpiry
// and, when the expiry ended the library's last hold, jumps to FreeLibrary, which then
// returns straight to the platform's dispatch (the library may be unloaded by it).
extern "C" void CALLBACK SrvcTimerProc(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// The expiry itself: fires the timer's record, if the table still lists it, and kills its
// platform timer. The library's own module when that ended the last hold on the library, for
// SrvcTimerProc to give back; else null.
extern "C" HMODULE SrvcTimerExpiry(UINT_PTR timerId);

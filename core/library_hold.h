// The library keeps itself loaded while it has work that will run its code later: a timer
// whose platform timer can still expire, or a worker that runs. Each such piece of work is a
// hold; the first hold takes a reference on the library's own module, and the end of the last
// one gives it back. So a client that unloads the library too early (before stopping its
// timers and destroying its workers) unloads it only once that work is over, and no expiry
// or worker ever runs code that is gone.
//
// The last reference is given back by code that stays mapped after it: a worker ends with the
// platform's FreeLibraryAndExitThread, the timer procedure ends with a jump to FreeLibrary
// that returns to the platform's dispatch (timer/<platform>/timer_proc_tail.cpp). Where the
// caller holds the library itself (an export, whose caller has it loaded), the reference is
// given back directly.
//
// Any thread. Each transition of the count from 0 takes one reference and each transition to
// 0 gives one back, so references and holds stay balanced whatever order threads meet in.
#pragma once

#include "vkbplatform.h"

// A new hold. Taken before the work that it covers can run library code.
void SrvcTakeLibraryHold();

// Ends a hold. The library's own module when it was the last one: the caller gives that
// reference back (FreeLibrary) from code that stays mapped afterwards; null otherwise.
HMODULE SrvcEndLibraryHold();

// Ends a hold on a path whose caller holds the library itself (an export): a last reference
// is given back at once, since the caller's own keeps the library loaded.
void SrvcEndLibraryHoldInExport();

// Ends a hold while an exception leaves the library's code: only if it is not the last one
// (giving the last reference back would unmap the code the exception still passes through);
// the last one then stays, and the library loaded, for the life of the process.
void SrvcEndLibraryHoldUnlessLast();

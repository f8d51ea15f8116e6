// SrvcTimerExpiry: the expiry of a library timer, on the thread that started it (reached
// through SrvcTimerProc, timer/<platform>/timer_proc_tail.cpp).
#include <exception>

#include "core/library_hold.h"
#include "core/library_state.h"
#include "timer/timer.h"
#include "timer/timer_records.h"

namespace {

// Whatever way the callback leaves (a throw, on a client's own loop that catches it, among
// them), the record is ended; an exception also ends the timer's hold, unless it is the last,
// whose reference cannot be given back while the exception still passes the library's code.
class SrvcExpiryEnd {
  public:
    explicit SrvcExpiryEnd(SrvcTimer* timer) : timer_(timer) {}
    ~SrvcExpiryEnd() {
        {
            SrvcLock hold(LibraryState.TimerLock);
            SrvcEndTimer(timer_);
        }
        if (std::uncaught_exceptions() > exceptions_) {
            SrvcEndLibraryHoldUnlessLast();
        }
    }
    SrvcExpiryEnd(const SrvcExpiryEnd&) = delete;
    SrvcExpiryEnd& operator=(const SrvcExpiryEnd&) = delete;

  private:
    SrvcTimer* timer_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

extern "C" HMODULE SrvcTimerExpiry(UINT_PTR timerId) {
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
        // for ever, and left its hold to this kill. Killing a timer that a stop killed
        // already only fails.
        return KillTimer(nullptr, timerId) ? SrvcEndLibraryHold() : nullptr;
    }
    // Removing the entry made this expiry the record's owner. Platform timers repeat, so the
    // timer is killed before the callback runs; the callback may then start, stop and call
    // anything, since no lock is held. Its hold lasts until the callback has returned.
    KillTimer(nullptr, timerId);
    {
        SrvcExpiryEnd end(timer);
        timer->Fire();
    }
    return SrvcEndLibraryHold();
}

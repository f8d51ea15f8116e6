// The storage of SrvcTimer records: TimerRecords, guarded by TimerLock like TimerTable, whose
// own storage it is. A record is made and ended only with TimerLock held; a chunk of storage
// is allocated with no lock held (SrvcMakeTimer's caller drops the lock for it).
#pragma once

#include <new>

#include "core/library_state.h"
#include "timer/timer.h"

// Under TimerLock: a new record, or null when the pool has no room (AddChunk first).
inline SrvcTimer* SrvcMakeTimer(SrvcTimerCallback callback, UINT_PTR argument) {
    void* storage = LibraryState.TimerRecords.Take();
    return storage == nullptr ? nullptr : new (storage) SrvcTimer(callback, argument);
}

// Under TimerLock: ends a record that the caller owns (it is in no table).
inline void SrvcEndTimer(SrvcTimer* timer) {
    timer->~SrvcTimer();
    LibraryState.TimerRecords.Give(timer);
}

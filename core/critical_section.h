// SrvcCriticalSection: one of the library's locks, a platform critical section made when the
// library is loaded and ended when it is unloaded (SrvcEndCriticalSection). SrvcLock holds it
// for one scope.
#pragma once

#include "vkbplatform.h"

// The end of a lock of the library at its unload: on Windows it is deleted (unless the
// process ends, core/process_attach.h); on ELF, where the end of the process and an unload
// look alike, it is never deleted, so that a thread still calling the library while the
// process ends takes it as ever (the stand-in's critical section holds nothing to free).
void SrvcEndCriticalSection(CRITICAL_SECTION* section);

class SrvcCriticalSection {
  public:
    SrvcCriticalSection() { InitializeCriticalSection(&section_); }
    ~SrvcCriticalSection() { SrvcEndCriticalSection(&section_); }
    SrvcCriticalSection(const SrvcCriticalSection&) = delete;
    SrvcCriticalSection& operator=(const SrvcCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }
    // For an owner that never destroys the lock (the library's state) and ends it itself.
    void End() { SrvcEndCriticalSection(&section_); }

  private:
    CRITICAL_SECTION section_;
};

class SrvcLock {
  public:
    explicit SrvcLock(SrvcCriticalSection& section) : section_(section) { section_.Enter(); }
    ~SrvcLock() { section_.Leave(); }
    SrvcLock(const SrvcLock&) = delete;
    SrvcLock& operator=(const SrvcLock&) = delete;

  private:
    SrvcCriticalSection& section_;
};

// SrvcCriticalSection: one of the library's locks, a platform critical section made when the
// library is loaded and deleted when it is unloaded. SrvcLock holds it for one scope.
#pragma once

#include "vkbplatform.h"

class SrvcCriticalSection {
  public:
    SrvcCriticalSection() { InitializeCriticalSection(&section_); }
    ~SrvcCriticalSection() { DeleteCriticalSection(&section_); }
    SrvcCriticalSection(const SrvcCriticalSection&) = delete;
    SrvcCriticalSection& operator=(const SrvcCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }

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

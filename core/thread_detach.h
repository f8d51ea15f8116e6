// The end of a thread, as the library sees it.
//
// The library keeps one piece of per-thread state that holds memory: the calling thread's
// cache of call records (core/call.cpp); the rest (a table's last answer, a reader's first
// slot, a worker's mark) are plain values that need no end. All live in SrvcThreadSlot
// (core/thread_slot.h), so nothing of the library runs by itself when a thread ends; the
// cache is ended explicitly, in this order:
//
//   1. A worker thread leaves its message loop and destroys its window; the calls still
//      queued for it are dropped, their records given back to the worker's cache.
//   2. The worker calls SrvcThreadDetach as the last act of SrvcThreadMain: its cache is
//      freed, and whatever the thread still does with call records afterwards bypasses it.
//   3. The platform ends the thread: on Windows the loader calls the library's DllMain with
//      DLL_THREAD_DETACH, which calls SrvcThreadDetach; on ELF the destructor of a
//      thread-specific key does the same (core/posix/thread_detach.cpp). For a worker this
//      finds its cache already ended; for a client thread that posted calls it is the one
//      end of its cache.
//
// A thread that never made or ran a call has no cache to end, and the ELF build watches
// only threads whose cache came to hold records (SrvcWatchThreadEnd), and never a worker
// (SrvcMarkThreadEndsItself): a worker's end is announced to AuSrvcThreadDestroy before the
// thread library runs the key destructors, and the library may be gone by then.
#pragma once

// Frees the calling thread's per-thread state of the library. Idempotent; any thread, at any
// point of its end (it calls no other export and takes no library lock).
void SrvcThreadDetach();

// Arranges for SrvcThreadDetach to run when the calling thread ends, where the platform does
// not call it by itself. Called once per thread, the first time its cache holds records;
// does nothing on a thread that ends its state itself (SrvcMarkThreadEndsItself).
void SrvcWatchThreadEnd();

// Said by a worker as the first act of SrvcThreadMain, which calls SrvcThreadDetach as its
// last: nothing then watches the thread's end, so no code of the library runs after the
// body has returned and the platform has announced the thread's end to the destroyer, who
// may unload the library right afterwards.
void SrvcMarkThreadEndsItself();
// Whether the calling thread said so.
bool SrvcThreadEndsItself();

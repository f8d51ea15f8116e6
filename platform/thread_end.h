// The end of a thread in the stand-in.
//
// Every piece of per-thread state of the stand-in lives in a trivially destructible
// thread_local (a pointer or a plain record): no thread-exit destructor runs by itself, so
// the order in which a thread's state ends is this one, written down here and nowhere else:
//
//   1. EndThreadMessages (thread_state.cpp): the thread's windows are discarded without
//      notifications, its timers orphaned, messages still sent to it answered with 0, its
//      queue's inbox closed (the posts in progress waited for) and emptied for reuse, which
//      may leave segments of slots in the thread's cache.
//   2. EndSegmentCache (inbox.cpp): the segments the thread holds for reuse, those of step 1
//      included, are freed; later ones bypass the cache.
//   3. EndProfilePin (profile_cache.cpp): the version of a profile file that the thread's
//      reads were held to is let go, with the pin that held it; later reads check the file.
//      The thread that ends the program has no thread end: its pin goes with the program's
//      end of the profile watch (profile_watch_end.cpp).
//   4. For a thread made by _beginthreadex, its thread object is signalled
//      (thread_start.cpp), so that a waiter that sees the thread ended sees steps 1 to 3
//      done.
//
// Steps 1 to 3 run in EndThisThread: for a thread made by _beginthreadex right after its
// body returns, for any other thread from the destructor of a thread-specific key that the
// thread library runs as the thread ends. Each step leaves its state ended, so a second run
// does nothing, and state asked for after its end is not made again (a late post bypasses
// caches; a thread whose messages ended gets no new queue).
#pragma once

#include <new>

namespace vkbplatform {

// Arranges for EndThisThread to run when the calling thread ends. Called by each piece of
// per-thread state when it is first made.
void WatchThreadEnd();

// The calling thread's T, kept in the thread_local `current`: made on first need (and the
// thread's end watched then), never again once `ended` (its step above has run). Null then,
// and when memory runs out. The thread owns what `current` points to until its step ends it.
template <class T>
T* ThisThreads(T*& current, bool ended) {
    if (current == nullptr && !ended) {
        current = new (std::nothrow) T;
        if (current != nullptr) {
            WatchThreadEnd();
        }
    }
    return current;
}

// Steps 1 to 3 above, for the calling thread. Idempotent.
void EndThisThread();

// The steps, each defined beside the state it ends.
void EndThreadMessages();
void EndSegmentCache();
void EndProfilePin();

}  // namespace vkbplatform

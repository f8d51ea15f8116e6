#include "platform/thread_end.h"

#include <pthread.h>

#include <atomic>

namespace vkbplatform {

namespace {

void EndAtThreadExit(void*) {
    EndThisThread();
}

// Made once, on first need, and never deleted: threads may end while the process exits.
// Published with a compare-and-swap rather than a guarded static: a child forked while
// another thread of the parent was making the key must not wait for that thread (profile
// reads watch the thread's end too, and forked children read profiles at once). -1 until
// made; a thread that loses the race deletes its own key. Without a key (the process has
// none left) nothing ends the thread's state at its exit: a leak, never a fault.
constexpr long long kNoKey = -1;
std::atomic<long long> Key{kNoKey};

long long ThreadEndKey() {
    long long key = Key.load(std::memory_order_acquire);
    if (key != kNoKey) {
        return key;
    }
    pthread_key_t made{};
    if (pthread_key_create(&made, EndAtThreadExit) != 0) {
        return kNoKey;
    }
    if (Key.compare_exchange_strong(key, static_cast<long long>(made), std::memory_order_acq_rel)) {
        return made;
    }
    pthread_key_delete(made);
    return key;
}

}  // namespace

void WatchThreadEnd() {
    // Any non-null value: the destructor runs only for threads that set one.
    static char watched;
    long long key = ThreadEndKey();
    if (key != kNoKey) {
        pthread_setspecific(static_cast<pthread_key_t>(key), &watched);
    }
}

void EndThisThread() {
    EndThreadMessages();
    EndSegmentCache();
    EndProfilePin();
}

}  // namespace vkbplatform

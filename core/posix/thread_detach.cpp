// The dynamic loader sends no thread-detach notification, so the library watches the end
// of each thread whose cache holds records with a thread-specific key: the key's destructor,
// which the thread library runs as the thread ends, calls SrvcThreadDetach.
//
// The key and its destructor belong to this copy of the library: the key is deleted when the
// library ends (at unload, or at the end of the process), so that no thread that ends later
// calls a destructor whose code is gone, and a library loaded again makes a key of its own
// instead of using up the process's keys one per load.
#include "core/thread_detach.h"

#include <pthread.h>

#include <atomic>

namespace {

void SrvcDetachThread(void*) {
    SrvcThreadDetach();
}

// Made on first need and published with a compare-and-swap rather than a guarded static:
// a child forked while another thread of the parent was making the key must not wait for
// that thread. The holder is constant-initialized (no guard, no constructor at load), and its
// destructor, run when the library ends, deletes the key if one was made.
class SrvcThreadEndKey {
  public:
    constexpr SrvcThreadEndKey() = default;
    ~SrvcThreadEndKey() {
        long long key = key_.exchange(kEnded, std::memory_order_acq_rel);
        if (key >= 0) {
            pthread_key_delete(static_cast<pthread_key_t>(key));
        }
    }
    SrvcThreadEndKey(const SrvcThreadEndKey&) = delete;
    SrvcThreadEndKey& operator=(const SrvcThreadEndKey&) = delete;

    // Any non-null value: the destructor runs only for threads that set one. Without a key
    // (the process has none left) the thread's cache is ended by nothing and its records
    // stay allocated: a leak, never a fault.
    void Watch() {
        static char watched;
        long long key = Made();
        if (key != kNoKey) {
            pthread_setspecific(static_cast<pthread_key_t>(key), &watched);
        }
    }

  private:
    static constexpr long long kNoKey = -1;
    // The library has ended: no key is made again, so that no destructor of a thread that
    // ends after an unload points into code that is gone.
    static constexpr long long kEnded = -2;

    // The key, made by the first thread that needs one; a thread that loses the race to
    // publish its own deletes it.
    long long Made() {
        long long key = key_.load(std::memory_order_acquire);
        if (key == kEnded) {
            return kNoKey;
        }
        if (key != kNoKey) {
            return key;
        }
        pthread_key_t made{};
        if (pthread_key_create(&made, SrvcDetachThread) != 0) {
            return kNoKey;
        }
        if (key_.compare_exchange_strong(key, static_cast<long long>(made),
                                         std::memory_order_acq_rel)) {
            return static_cast<long long>(made);
        }
        pthread_key_delete(made);
        return key == kEnded ? kNoKey : key;
    }

    std::atomic<long long> key_{kNoKey};
};

constinit SrvcThreadEndKey ThreadEndKey;

}  // namespace

void SrvcWatchThreadEnd() {
    if (!SrvcThreadEndsItself()) {
        ThreadEndKey.Watch();
    }
}

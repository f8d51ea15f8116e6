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

namespace {

void SrvcDetachThread(void*) {
    SrvcThreadDetach();
}

class SrvcThreadEndKey {
  public:
    SrvcThreadEndKey() : made_(pthread_key_create(&key_, SrvcDetachThread) == 0) {}
    ~SrvcThreadEndKey() {
        if (made_) {
            pthread_key_delete(key_);
        }
    }
    SrvcThreadEndKey(const SrvcThreadEndKey&) = delete;
    SrvcThreadEndKey& operator=(const SrvcThreadEndKey&) = delete;

    // Any non-null value: the destructor runs only for threads that set one. Without a key
    // (the process has none left) the thread's cache is ended by nothing and its records
    // stay allocated: a leak, never a fault.
    void Watch() {
        static char watched;
        if (made_) {
            pthread_setspecific(key_, &watched);
        }
    }

  private:
    pthread_key_t key_{};
    bool made_;
};

// Made on first need.
SrvcThreadEndKey& ThreadEndKey() {
    static SrvcThreadEndKey key;
    return key;
}

}  // namespace

void SrvcWatchThreadEnd() {
    if (!SrvcThreadEndsItself()) {
        ThreadEndKey().Watch();
    }
}

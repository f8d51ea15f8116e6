// The dynamic loader sends no thread-detach notification, so the library watches the end
// of each thread whose cache holds records with a thread-specific key: the key's destructor,
// which the thread library runs as the thread ends, calls SrvcThreadDetach.
#include "core/thread_detach.h"

#include <pthread.h>

namespace {

void SrvcDetachThread(void*) {
    SrvcThreadDetach();
}

// Made once, on first need, and never deleted: threads may end while the process exits.
pthread_key_t ThreadEndKey() {
    static pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, SrvcDetachThread);
        return made;
    }();
    return key;
}

}  // namespace

void SrvcWatchThreadEnd() {
    // Any non-null value: the destructor runs only for threads that set one.
    static char watched;
    pthread_setspecific(ThreadEndKey(), &watched);
}

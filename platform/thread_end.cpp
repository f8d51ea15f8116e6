#include "platform/thread_end.h"

#include <pthread.h>

namespace {

void EndAtThreadExit(void*) {
    EndThisThread();
}

// Made once, on first need, and never deleted: threads may end while the process exits.
pthread_key_t ThreadEndKey() {
    static pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, EndAtThreadExit);
        return made;
    }();
    return key;
}

}  // namespace

void WatchThreadEnd() {
    // Any non-null value: the destructor runs only for threads that set one.
    static char watched;
    pthread_setspecific(ThreadEndKey(), &watched);
}

void EndThisThread() {
    EndThreadMessages();
    EndSegmentCache();
    EndProfilePin();
}

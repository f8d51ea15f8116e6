// The end of a thread's state in the library (core/thread_detach.h).
#include "core/thread_detach.h"

#include "core/call.h"

namespace {

// Trivially destructible: set by a worker for its own life.
thread_local bool EndsItself = false;

}  // namespace

void SrvcThreadDetach() {
    SrvcEndCallCache();
}

void SrvcMarkThreadEndsItself() {
    EndsItself = true;
}

bool SrvcThreadEndsItself() {
    return EndsItself;
}

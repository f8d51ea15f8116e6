// The end of a thread's state in the library (core/thread_detach.h).
#include "core/thread_detach.h"

#include "core/call.h"
#include "core/thread_slot.h"

namespace {

// Set by a worker for its own life. Without a slot for the thread the answer is no, which on
// ELF has the key watch a worker's end too (see SrvcWatchThreadEnd); ELF always has one.
struct SrvcEndsItself {
    bool said;
};

}  // namespace

void SrvcThreadDetach() {
    SrvcEndCallCache();
}

void SrvcMarkThreadEndsItself() {
    if (SrvcEndsItself* mine = SrvcThreadSlot<SrvcEndsItself>::Get()) {
        mine->said = true;
    }
}

bool SrvcThreadEndsItself() {
    const SrvcEndsItself* mine = SrvcThreadSlot<SrvcEndsItself>::Get();
    return mine != nullptr && mine->said;
}

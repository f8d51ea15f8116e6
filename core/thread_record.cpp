// The end of a worker's record: whoever lets go of it last closes what it still holds.
#include "core/thread.h"

SrvcThread::~SrvcThread() {
    if (startEvent != nullptr) {
        CloseHandle(startEvent);  // left by a creator that gave up just as the worker got ready
    }
    if (endEvent != nullptr) {
        CloseHandle(endEvent);
    }
    if (threadHandle != nullptr) {
        CloseHandle(threadHandle);
    }
}

#include "core/thread_detach.h"

#include "core/call.h"

void SrvcThreadDetach() {
    SrvcEndCallCache();
}

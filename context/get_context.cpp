// AuSrvcGetContext: the calling thread's own context.
#include "vkbcore.h"

// Always SRVC_OK; with a null pointer nothing is written.
SrvcResult SRVC_CALL AuSrvcGetContext(DWORD* context) {
    if (context != nullptr) {
        *context = GetCurrentThreadId();
    }
    return SRVC_OK;
}

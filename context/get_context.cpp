// AuSrvcGetContext: the calling thread's own context.
#include "vkbcore.h"

SrvcResult SRVC_API AuSrvcGetContext(DWORD* context) {
    *context = GetCurrentThreadId();
    return SRVC_OK;
}

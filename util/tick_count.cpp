// AuSrvcGetTickCount: the platform's millisecond count, never 0, so that callers may keep 0
// as "no time taken yet".
#include "vkbcore.h"

DWORD SRVC_CALL AuSrvcGetTickCount(void) {
    DWORD ticks = GetTickCount();
    return ticks != 0 ? ticks : 1;
}

// AuSrvcSleep: 0 returns at once, keeping the rest of the time slice.
#include "vkbcore.h"

void SRVC_CALL AuSrvcSleep(DWORD milliseconds) {
    if (milliseconds != 0) {
        Sleep(milliseconds);
    }
}

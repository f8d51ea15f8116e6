// AuSrvcIsBadWritePtr: 1 when the range may not be written, 0 when it may; null is bad.
#include "vkbcore.h"

BOOL SRVC_CDECL AuSrvcIsBadWritePtr(void* pointer, UINT_PTR size) {
    if (pointer == nullptr) {
        return 1;
    }
    return IsBadWritePtr(pointer, size) ? 1 : 0;
}

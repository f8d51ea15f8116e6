// AuSrvcFreePlugIn: frees the module of one slot.
#include "core/library_state.h"

SrvcResult SRVC_CALL AuSrvcFreePlugIn(DWORD slot) {
    // The slot is emptied before the module is freed, so no one else can free it too.
    HMODULE module = SrvcReleasePlugInSlot(slot);
    if (module == nullptr) {
        return SRVC_FAILED;
    }
    FreeLibrary(module);
    return SRVC_OK;
}

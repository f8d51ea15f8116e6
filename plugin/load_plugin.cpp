// AuSrvcLoadPlugIn: loads the module named in a record's path into a slot and resolves the
// caller's procedures in it.
#include <string.h>

#include "core/library_state.h"
#include "plugin/plugin_record.h"

SrvcResult SRVC_CALL AuSrvcLoadPlugIn(SrvcPlugIn* record, DWORD count, LPCSTR const* names,
                                      FARPROC* procs) {
    if (record == nullptr) {
        return SRVC_FAILED;
    }
    WORD procedures = LOWORD(count);
    // A path without its zero inside the field, or arrays missing for a nonzero count, name
    // nothing that can be loaded or filled.
    if (strnlen(record->path, sizeof(record->path)) == sizeof(record->path) ||
        (procedures != 0 && (names == nullptr || procs == nullptr))) {
        record->slot = 0;
        return SRVC_FAILED;
    }
    // Loaded with no lock held: the module's start-up may call the library.
    HMODULE module = LoadLibraryA(record->path);
    if (module == nullptr) {
        record->slot = 0;
        return SRVC_FAILED;
    }
    // With all slots taken the module stays loaded, held by no slot.
    record->slot = SrvcTakePlugInSlot(module);
    for (WORD index = 0; index < procedures; ++index) {
        procs[index] = GetProcAddress(module, names[index]);
    }
    return SRVC_OK;
}

// PlugInSlots, its lock, and the slot operations of start-up, shut-down and the plug-in
// exports. A module leaves its slot under the lock before it is freed, so that two threads
// can never free the same module, and it is freed with the lock given back.
#include "core/library_state.h"

HMODULE PlugInSlots[SRVC_PLUGIN_SLOTS] = {};
SrvcCriticalSection PlugInSlotLock;

void ResetPlugInSlots() {
    SrvcLock hold(PlugInSlotLock);
    for (HMODULE& slot : PlugInSlots) {
        slot = nullptr;
    }
}

void FreeAllPlugIns() {
    for (DWORD slot = 1; slot < SRVC_PLUGIN_SLOTS; ++slot) {
        HMODULE module = SrvcReleasePlugInSlot(slot);
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
}

DWORD SrvcTakePlugInSlot(HMODULE module) {
    SrvcLock hold(PlugInSlotLock);
    for (DWORD slot = 1; slot < SRVC_PLUGIN_SLOTS; ++slot) {
        if (PlugInSlots[slot] == nullptr) {
            PlugInSlots[slot] = module;
            return slot;
        }
    }
    return 0;
}

HMODULE SrvcReleasePlugInSlot(DWORD slot) {
    if (slot == 0 || slot >= SRVC_PLUGIN_SLOTS) {
        return nullptr;
    }
    SrvcLock hold(PlugInSlotLock);
    HMODULE module = PlugInSlots[slot];
    PlugInSlots[slot] = nullptr;
    return module;
}

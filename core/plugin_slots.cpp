// PlugInSlots and the two operations of start-up and shut-down on it.
#include "core/library_state.h"

HMODULE PlugInSlots[SRVC_PLUGIN_SLOTS] = {};

void ResetPlugInSlots() {
    for (HMODULE& slot : PlugInSlots) {
        slot = nullptr;
    }
}

void FreeAllPlugIns() {
    for (DWORD slot = 1; slot < SRVC_PLUGIN_SLOTS; ++slot) {
        HMODULE module = PlugInSlots[slot];
        PlugInSlots[slot] = nullptr;
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
}

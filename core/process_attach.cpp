/*
 * Keeps the attach-time module handle that start-up, shut-down and worker creation later use.
 */
#include "core/process_attach.h"

#include "core/library_state.h"

BOOL WINAPI SrvcEntryPoint(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ModuleHandle = module;
    }
    return TRUE;
}

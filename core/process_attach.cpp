#include "core/process_attach.h"

#include "core/library_state.h"

namespace {

// Written by the loader's one thread at the detach, before the library's static objects end.
bool ProcessEnding = false;

}  // namespace

BOOL WINAPI SrvcEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ModuleHandle = module;
    } else if (reason == DLL_PROCESS_DETACH) {
        ProcessEnding = reserved != nullptr;
    }
    return TRUE;
}

bool SrvcProcessEnds() {
    return ProcessEnding;
}

// The dynamic loader has no entry-point notification, so the library reports its own
// process attach and detach from its ELF constructor and destructor. The attach only stores
// the constant-initialised ModuleHandle, so its order among the library's other static
// initialisers does not matter; no export can be called before loading has finished. The
// destructor runs both when the library is unloaded and when the process ends, and the ELF
// loader does not tell the two apart, so the detach is reported as an unload (a null reserved
// word): the library's end is written to be safe for threads that still call it while the
// process ends (core/library_state.h).
#include "core/process_attach.h"

namespace {

__attribute__((constructor(65535))) void SrvcAttachProcess() {
    HMODULE self = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&SrvcEntryPoint), &self);
    SrvcEntryPoint(self, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor(65535))) void SrvcDetachProcess() {
    SrvcEntryPoint(nullptr, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace

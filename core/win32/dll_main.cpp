// The platform's loader calls DllMain once the run time has made the library's static
// objects (in their order of definition), so ModuleHandle is recorded after them, as on
// every other loader. A thread's end reaches the library here as DLL_THREAD_DETACH, on the
// ending thread, under the loader lock: SrvcThreadDetach frees its per-thread state and
// takes no lock of the library's (core/thread_detach.h). The library's own answer to every
// reason is the entry point's.
#include "core/process_attach.h"
#include "core/thread_detach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_DETACH) {
        SrvcThreadDetach();
    }
    return SrvcEntryPoint(module, reason, reserved);
}

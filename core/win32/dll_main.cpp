// The platform's loader calls DllMain once the run time has made the library's static
// objects (in their order of definition), so ModuleHandle is recorded after them, as on
// every other loader. A thread's end reaches the library here as DLL_THREAD_DETACH, on the
// ending thread, under the loader lock: SrvcThreadDetach frees its per-thread state and
// takes no lock of the library's (core/thread_detach.h); then the thread's blocks of
// per-thread state go back to their slots (core/thread_slot.h), whose TLS indexes the
// library's static objects take and give back around DllMain's attach and detach. The
// library's own answer to every reason is the entry point's.
//
// The C++ run time is linked into the DLL, so each load has its own, and it keeps what it
// allocated for itself when it started (its emergency exception pool) until told otherwise:
// an unload (FreeLibrary, not the process's end) tells it to free that, or every load of the
// library by a plug-in host would keep about 4 KiB for good. No code of the library runs
// after its unload, so nothing can need the pool then.
#include "core/process_attach.h"
#include "core/thread_detach.h"
#include "core/thread_slot.h"

namespace __gnu_cxx {
void __freeres();  // the run time's own clean-up of what it keeps for itself
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_DETACH) {
        SrvcThreadDetach();
    }
    BOOL answer = SrvcEntryPoint(module, reason, reserved);
    if (reason == DLL_THREAD_DETACH) {
        SrvcThreadSlotsEnd();  // the thread runs no more of the library's code
    }
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return answer;
}

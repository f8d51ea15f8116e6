// The platform's loader calls DllMain once the run time has made the library's static
// objects (in their order of definition), so ModuleHandle is recorded after them, as on
// every other loader. The library's own answer is the entry point's.
#include "core/process_attach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return SrvcEntryPoint(module, reason, reserved);
}

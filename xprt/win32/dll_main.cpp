// The transport links the C++ run time into itself, which keeps what it allocated for itself
// when it started (its emergency exception pool) until told otherwise: an unload (FreeLibrary,
// not the process's end) tells it to free that. The transport keeps no state of its own.
#include "vkbplatform.h"

namespace __gnu_cxx {
void __freeres();  // the run time's own clean-up of what it keeps for itself
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
    }
    return TRUE;
}

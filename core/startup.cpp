// AuSrvcStartup: the reference-counted start of the library on the calling thread.
#include "core/library_state.h"

// Only the call that raises StartupCount to 0 does the work; every other returns at once,
// also while another thread is still performing the first start-up.
SrvcResult SRVC_CALL AuSrvcStartup(void) {
    if (InterlockedIncrement(&StartupCount) != 0) {
        return SRVC_OK;
    }
    HWND window = SrvcCreateServiceWindow(LibraryState.MainWindow, ModuleHandle);
    if (window == nullptr) {
        // Give the place back so that a later start-up tries again, unless other start-ups
        // have counted on top of this one in the meantime.
        InterlockedCompareExchange(&StartupCount, -1, 0);
        return SRVC_FAILED;
    }
    DWORD thread = GetCurrentThreadId();
    if (thread != 0) {
        SrvcLock hold(LibraryState.RegistryLock);
        // A thread that is a worker's context already keeps its worker window.
        LibraryState.WindowTable.InsertIfAbsent(thread, window);
    }
    MainWindowHandle.store(window, std::memory_order_release);
    ResetPlugInSlots();
    AuSrvcInitializeProfile(ModuleHandle);
    return SRVC_OK;
}

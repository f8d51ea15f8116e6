// AuSrvcShutdown: matches one AuSrvcStartup; the last one stops the library.
#include "core/library_state.h"

namespace {

// Lowers StartupCount by one unless no start-up is outstanding. The new count, or -2 when
// the call was unmatched and changed nothing.
LONG LowerStartupCount() {
    LONG count = InterlockedCompareExchange(&StartupCount, 0, 0);
    while (count >= 0) {
        LONG seen = InterlockedCompareExchange(&StartupCount, count - 1, count);
        if (seen == count) {
            return count - 1;
        }
        count = seen;
    }
    return -2;
}

}  // namespace

// The last shut-down frees the plug-ins, takes the main window out of reach (the handle and
// the main thread's context entry, if it still names this window) and destroys it. It must
// run on the thread of the first start-up, which owns the window.
SrvcResult SRVC_CALL AuSrvcShutdown(void) {
    if (LowerStartupCount() != -1) {
        return SRVC_OK;
    }
    FreeAllPlugIns();
    HWND window = MainWindowHandle.exchange(nullptr, std::memory_order_acq_rel);
    if (window != nullptr) {
        DWORD mainThread = GetWindowThreadProcessId(window, nullptr);
        SrvcLock hold(LibraryState.RegistryLock);
        if (mainThread != 0 && LibraryState.WindowTable.Lookup(mainThread) == window) {
            LibraryState.WindowTable.Remove(mainThread);
        }
    }
    SrvcDestroyServiceWindow(LibraryState.MainWindow, ModuleHandle);
    return SRVC_OK;
}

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
// the main thread's context entry, if it still names this window) and destroys it. The
// platform destroys a window only on the thread that made it: made on another thread, the
// shut-down hands the destruction to that thread, at its next dispatch (or counts the window
// off at once if it went with its thread), so that no window outlives the library's
// shut-down.
SrvcResult SRVC_CALL AuSrvcShutdown(void) {
    if (LowerStartupCount() != -1) {
        return SRVC_OK;
    }
    FreeAllPlugIns();
    HWND window = MainWindowHandle.exchange(nullptr, std::memory_order_acq_rel);
    // The holder's, not the window's: a window gone with its thread names none any more.
    DWORD mainThread = window != nullptr ? LibraryState.MainWindow.thread : 0;
    if (mainThread != 0) {
        SrvcLock hold(LibraryState.RegistryLock);
        if (LibraryState.WindowTable.Lookup(mainThread) == window) {
            LibraryState.WindowTable.Remove(mainThread);
        }
    }
    if (window == nullptr || mainThread == GetCurrentThreadId()) {
        SrvcDestroyServiceWindow(LibraryState.MainWindow, ModuleHandle);
    } else {
        SrvcDestroyServiceWindowElsewhere(LibraryState.MainWindow, ModuleHandle);
    }
    return SRVC_OK;
}

#include "core/library_state.h"

#include <new>

#include "core/process_attach.h"

// Each member made in its union, in member order (clang 14 cannot generate a constructor that
// would have to destroy such members again).
SrvcLibraryState::SrvcLibraryState() {
    new (&ThreadTable) decltype(ThreadTable)();
    new (&MainWindow) SrvcWindow();
    new (&RegistryLock) SrvcCriticalSection();
    new (&InstanceTable) decltype(InstanceTable)();
    new (&WindowTable) decltype(WindowTable)();
    new (&TimerTable) decltype(TimerTable)();
    new (&TimerRecords) decltype(TimerRecords)();
    new (&TimerLock) SrvcCriticalSection();
}

SrvcLibraryState::~SrvcLibraryState() {
    End();
}

void SrvcLibraryState::End() {
    if (SrvcProcessEnds()) {
        return;
    }
    {
        SrvcLock hold(TimerLock);
        // The entries are discarded without firing. A record that is not listed but in use is
        // an expiry or a stop under way on a thread that goes on while the process ends: then
        // the storage stays with it. Otherwise nothing can reach a record any more.
        const bool noneElsewhere = TimerRecords.InUse() == TimerTable.Size();
        TimerTable.Forget();
        if (noneElsewhere) {
            TimerRecords.Release();
        }
    }
    {
        SrvcLock hold(RegistryLock);
        WindowTable.End();
        InstanceTable.End();
        // Its shares of the records: a worker still running keeps its own.
        ThreadTable.Clear();
    }
    TimerLock.End();
    RegistryLock.End();
}

// Made at load in member order (ThreadTable, MainWindow, RegistryLock, InstanceTable,
// WindowTable, TimerTable, TimerRecords, TimerLock), ended at unload in the reverse order.
SrvcLibraryState LibraryState;

HMODULE ModuleHandle = nullptr;
LONG StartupCount = -1;
std::atomic<HWND> MainWindowHandle{nullptr};

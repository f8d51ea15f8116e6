#include "core/library_state.h"

// Constructed at load in member order (ThreadTable, MainWindow, RegistryLock, InstanceTable,
// WindowTable, TimerTable, TimerRecords, TimerLock), destroyed at unload in the reverse order.
SrvcLibraryState LibraryState;

HMODULE ModuleHandle = nullptr;
LONG StartupCount = -1;
std::atomic<HWND> MainWindowHandle{nullptr};

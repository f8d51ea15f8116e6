#include "context/context_window.h"

#include "core/library_state.h"

HWND SrvcContextWindow(DWORD context) {
    SrvcLock hold(LibraryState.RegistryLock);  // WindowTable
    return LibraryState.WindowTable.Lookup(context);
}

HWND SrvcInstanceWindow(UINT_PTR instance) {
    SrvcLock hold(LibraryState.RegistryLock);  // InstanceTable, then WindowTable
    DWORD context = LibraryState.InstanceTable.Lookup(instance);
    return context == 0 ? nullptr : LibraryState.WindowTable.Lookup(context);
}

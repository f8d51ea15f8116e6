#include "context/context_window.h"

#include "core/library_state.h"

HWND SrvcContextWindow(DWORD context) {
    return LibraryState.WindowTable.Lookup(context);
}

// InstanceTable's entries are never changed or removed, so the two lookups need not be one
// step: the context found is the instance's binding whenever the window is looked up.
HWND SrvcInstanceWindow(UINT_PTR instance) {
    DWORD context = LibraryState.InstanceTable.Lookup(instance);
    return context == 0 ? nullptr : LibraryState.WindowTable.Lookup(context);
}

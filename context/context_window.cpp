#include "context/context_window.h"

#include "core/library_state.h"

HWND SrvcContextWindow(DWORD context) {
    return LibraryState.WindowTable.Lookup(context);
}

// A binding changes once at most: to 0, in the step that takes its ended worker's window out
// of WindowTable (SrvcUnlistContext). So the binding is read again after the window: found
// unchanged, it held all along, and the window is its context's, not that of a later thread
// that was given the same id (listed only after that step, so seen only after it).
HWND SrvcInstanceWindow(UINT_PTR instance) {
    DWORD context = LibraryState.InstanceTable.Lookup(instance);
    if (context == 0) {
        return nullptr;
    }
    HWND window = LibraryState.WindowTable.Lookup(context);
    return LibraryState.InstanceTable.Lookup(instance) == context ? window : nullptr;
}

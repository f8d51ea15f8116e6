#include "context/context_window.h"

#include "core/library_state.h"

HWND SrvcContextWindow(DWORD context) {
    return LibraryState.WindowTable.Lookup(context);
}

// A binding changes once at most: to 0, in the step that takes its ended worker's window out
// of WindowTable (SrvcUnlistContext). So the binding must have held until the window was
// read, or the window might be that of a later thread given the same id (listed only after
// that step, so seen only after it): InstanceTable unchanged since before the first lookup
// says so at the cost of one load; after a change the binding is read again.
HWND SrvcInstanceWindow(UINT_PTR instance) {
    const uint64_t version = LibraryState.InstanceTable.Version();
    DWORD context = LibraryState.InstanceTable.Lookup(instance);
    if (context == 0) {
        return nullptr;
    }
    HWND window = LibraryState.WindowTable.Lookup(context);
    if (version % 2 == 0 && LibraryState.InstanceTable.Version() == version) {
        return window;
    }
    return LibraryState.InstanceTable.Lookup(instance) == context ? window : nullptr;
}

// A worker as a context: listed by its creator, unlisted when its loop ends or a destroy
// takes it out of reach.
#include "core/library_state.h"
#include "core/thread.h"

bool SrvcListThread(const SrvcThreadRecord& record) {
    DWORD id = record->threadId;
    HWND window = record->windowHandle;
    SrvcLock hold(LibraryState.RegistryLock);  // ThreadTable and WindowTable, as one step
    if (LibraryState.ThreadTable.Contains(id) || LibraryState.WindowTable.Contains(id)) {
        return false;
    }
    if (!LibraryState.ThreadTable.InsertIfAbsent(id, record)) {
        return false;
    }
    if (!LibraryState.WindowTable.InsertIfAbsent(id, window)) {
        // Only when memory for the entry cannot be had; the worker is not reachable.
        SrvcThreadRecord taken = LibraryState.ThreadTable.Remove(id);
        return false;  // `taken` is not the last share: the caller holds one
    }
    return true;
}

void SrvcUnlistContext(DWORD threadId, HWND window) {
    if (window != nullptr && LibraryState.WindowTable.Lookup(threadId) == window) {
        LibraryState.WindowTable.Remove(threadId);
    }
    LibraryState.InstanceTable.ZeroEntriesHolding(threadId);
}

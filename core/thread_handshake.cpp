// The start-up handshake between AuSrvcThreadCreate and a new worker thread.
#include <new>

#include "core/library_hold.h"
#include "core/thread.h"

namespace {

// The wait ran out or failed. Whoever moves the record from Starting first decides: if it
// is this side, the worker has not touched the event and never will.
bool GiveUpStart(SrvcThread& thread) {
    SrvcStartState expected = SrvcStartState::Starting;
    return thread.start.compare_exchange_strong(expected, SrvcStartState::Abandoned,
                                                std::memory_order_acq_rel);
}

}  // namespace

DWORD SrvcStartThread(const SrvcThreadRecord& record, HMODULE module, DWORD limit) {
    SrvcThread& thread = *record;
    thread.module = module;
    thread.endEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // the last owner closes it
    if (thread.endEvent == nullptr) {
        return 0;
    }
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return 0;
    }
    thread.startEvent = event;

    // The worker's share of the record travels in a box that the worker takes over once it
    // runs; if no thread starts, the box is freed here. So does the worker's hold on the
    // library, which it gives back as it ends (core/library_hold.h).
    auto* box = new (std::nothrow) SrvcThreadRecord(record);
    unsigned id = 0;
    SrvcTakeLibraryHold();
    uintptr_t handle = box == nullptr ? 0 : _beginthreadex(nullptr, 0, SrvcThreadMain, box, 0, &id);
    if (handle == 0) {
        SrvcEndLibraryHoldInExport();
        delete box;
        CloseHandle(event);
        thread.startEvent = nullptr;
        return 0;
    }
    thread.threadHandle = reinterpret_cast<HANDLE>(handle);
    thread.threadId = id;

    DWORD waited = WaitForSingleObject(event, limit);
    if (waited == WAIT_OBJECT_0 || GiveUpStart(thread)) {
        // Signalled: the worker is done with the event. Given up: it will never use it.
        CloseHandle(event);
        thread.startEvent = nullptr;
    }
    // Otherwise the worker got ready just as the wait ran out and may still be about to set
    // the event; the record's last owner closes it.
    return thread.start.load(std::memory_order_acquire) == SrvcStartState::Ready ? id : 0;
}

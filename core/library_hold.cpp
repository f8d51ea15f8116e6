// The library's holds on itself (core/library_hold.h).
#include "core/library_hold.h"

#include <atomic>

#include "core/library_state.h"

namespace {

std::atomic<unsigned long> Holds{0};
// References on the library's own module taken by first holds and not given back yet. A
// last hold's end may meet the next first hold's reference before its own is given back;
// counted apart from the holds, every reference taken is given back once.
std::atomic<unsigned long> References{0};

// A reference on the library's own module; false if none could be had (the platform refuses
// only arguments that it does not know).
bool TakeReference() {
    HMODULE self = nullptr;
    return GetModuleHandleExA(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
               reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&SrvcTakeLibraryHold)), &self) &&
           self != nullptr;
}

}  // namespace

void SrvcTakeLibraryHold() {
    if (Holds.fetch_add(1, std::memory_order_acq_rel) == 0 && TakeReference()) {
        References.fetch_add(1, std::memory_order_acq_rel);
    }
}

HMODULE SrvcEndLibraryHold() {
    if (Holds.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return nullptr;
    }
    unsigned long references = References.load(std::memory_order_acquire);
    while (references > 0 && !References.compare_exchange_weak(references, references - 1,
                                                               std::memory_order_acq_rel)) {
    }
    if (references == 0) {
        return nullptr;  // the first hold could not take one
    }
    return ModuleHandle;
}

void SrvcEndLibraryHoldInExport() {
    if (HMODULE self = SrvcEndLibraryHold()) {
        FreeLibrary(self);
    }
}

void SrvcEndLibraryHoldUnlessLast() {
    unsigned long holds = Holds.load(std::memory_order_relaxed);
    while (holds > 1 && !Holds.compare_exchange_weak(holds, holds - 1, std::memory_order_acq_rel)) {
    }
}

// The platform's side of SrvcThreadSlot (core/thread_slot.h): one TLS index per slot for the
// life of the loaded library, and the blocks of the threads that used it.
#include "core/thread_slot.h"

#include "core/process_attach.h"

namespace {

// Every slot made, newest first. Written only while the library's static objects are made
// and destroyed (the loader's process attach and detach, one thread); read by the threads'
// ends in between.
SrvcThreadSlotBase* AllSlots = nullptr;

}  // namespace

SrvcThreadSlotBase::SrvcThreadSlotBase(void (*freeBlock)(Block*))
    : index_(TlsAlloc()),
      made_(index_ != TLS_OUT_OF_INDEXES),
      freeBlock_(freeBlock),
      blocks_(nullptr),
      nextSlot_(AllSlots) {
    AllSlots = this;
}

// The library is being unloaded: no thread runs its code any more, so every block goes, those
// of threads still alive included, and the index is given back. When the process ends, the
// platform has stopped the other threads wherever they were, and nothing is freed.
SrvcThreadSlotBase::~SrvcThreadSlotBase() {
    if (SrvcProcessEnds()) {
        return;
    }
    for (SrvcThreadSlotBase** link = &AllSlots; *link != nullptr; link = &(*link)->nextSlot_) {
        if (*link == this) {
            *link = nextSlot_;
            break;
        }
    }
    for (Block* block = blocks_.exchange(nullptr); block != nullptr;) {
        Block* next = block->next;
        freeBlock_(block);
        block = next;
    }
    if (made_) {
        TlsFree(index_);
        made_ = false;
    }
}

SrvcThreadSlotBase::Block* SrvcThreadSlotBase::TakeFree() {
    for (Block* block = blocks_.load(std::memory_order_acquire); block != nullptr;
         block = block->next) {
        bool taken = false;
        // Acquires what the thread that gave it back last wrote.
        if (block->taken.compare_exchange_strong(taken, true, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
            TlsSetValue(index_, block);
            return block;
        }
    }
    return nullptr;
}

void SrvcThreadSlotBase::Adopt(Block* block) {
    block->next = blocks_.load(std::memory_order_relaxed);
    while (!blocks_.compare_exchange_weak(block->next, block, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
    TlsSetValue(index_, block);
}

void SrvcThreadSlotsEnd() {
    for (SrvcThreadSlotBase* slot = AllSlots; slot != nullptr; slot = slot->nextSlot_) {
        if (SrvcThreadSlotBase::Block* block = slot->Current()) {
            TlsSetValue(slot->index_, nullptr);
            block->taken.store(false, std::memory_order_release);
        }
    }
}

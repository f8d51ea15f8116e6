// SrvcReaderSlots: lets readers that take no lock use storage that a writer may replace at
// any time, and tells the writer when storage it replaced can be freed. A table whose
// lookups take no lock (SrvcLockFreeRegistry) publishes its storage through one atomic
// pointer and keeps one SrvcReaderSlots beside it.
//
// The protocol (hazard pointers in a fixed array of announcement slots):
//  - A reader loads the pointer, announces what it loaded in a free slot, loads the pointer
//    again and reads only once both loads agree; then the writer cannot have missed the
//    announcement, since the writer publishes new storage before it looks at the slots (all
//    four accesses are sequentially consistent). It withdraws the announcement when done.
//  - The writer (one at a time, under the lock that guards the table) publishes new storage
//    first and then keeps the old storage until MayFree says that no reader announces it.
//  - A reader that finds every slot taken (more readers at the same instant than slots)
//    counts itself in `overflow_` instead, and while any reader is counted there the writer
//    frees nothing. Readers never wait and never take a lock.
// Each thread starts its search at a slot of its own (threads are dealt slots in turn), so
// up to kSlots threads reading at once touch only cache lines of their own: nothing that
// all readers write, unlike a lock or a shared count of readers.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/thread_slot.h"

class SrvcReaderSlots {
  public:
    static constexpr unsigned kSlots = 32;

    SrvcReaderSlots() = default;
    SrvcReaderSlots(const SrvcReaderSlots&) = delete;
    SrvcReaderSlots& operator=(const SrvcReaderSlots&) = delete;

    // A reader's hold on what `current` points to, for the hold's scope: storage that the
    // writer replaces while the hold lasts stays allocated until the hold ends. Get() is null
    // when `current` was null. A hold belongs to the thread that made it.
    template <class T>
    class Hold {
      public:
        Hold(SrvcReaderSlots& readers, const std::atomic<T*>& current) : readers_(readers) {
            storage_ = current.load(std::memory_order_acquire);
            if (storage_ == nullptr) {
                return;
            }
            slot_ = readers_.Claim(storage_);
            if (slot_ == nullptr) {
                counted_ = true;
                readers_.overflow_.fetch_add(1, std::memory_order_seq_cst);
                storage_ = current.load(std::memory_order_seq_cst);
                return;
            }
            // Announced; valid only if still current. Repeated only while a writer replaces
            // the storage in between, which happens a few times in a table's life.
            for (T* now = current.load(std::memory_order_seq_cst); now != storage_;
                 now = current.load(std::memory_order_seq_cst)) {
                storage_ = now;
                slot_->store(storage_, std::memory_order_seq_cst);
            }
        }

        ~Hold() {
            if (slot_ != nullptr) {
                slot_->store(nullptr, std::memory_order_release);
            } else if (counted_) {
                readers_.overflow_.fetch_sub(1, std::memory_order_release);
            }
        }

        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        T* Get() const { return storage_; }

      private:
        SrvcReaderSlots& readers_;
        std::atomic<const void*>* slot_ = nullptr;  // the announcement, if one was made
        bool counted_ = false;                      // counted in overflow_ instead
        T* storage_ = nullptr;
    };

    // For the writer, after it replaced `old` in the pointer that readers hold: true when no
    // reader can still be reading `old`. A false answer is no error: ask again later.
    bool MayFree(const void* old) const {
        if (overflow_.load(std::memory_order_seq_cst) != 0) {
            return false;
        }
        for (const Slot& slot : slots_) {
            if (slot.announced.load(std::memory_order_seq_cst) == old) {
                return false;
            }
        }
        return true;
    }

  private:
    struct alignas(64) Slot {
        std::atomic<const void*> announced{nullptr};
    };

    Slot slots_[kSlots];
    std::atomic<unsigned> overflow_{0};  // readers that found no free slot

    // Where the calling thread starts its search for a free slot, plus one (0: not dealt
    // yet); threads are dealt consecutive slots in the order of their first read.
    // Per thread (a SrvcThreadSlot; without one the thread starts at the first slot).
    struct FirstSlot {
        unsigned plusOne;
    };
    static inline std::atomic<unsigned> threadsDealt_{0};

    // A free slot, now announcing `storage` (not null), or null when all are taken.
    std::atomic<const void*>* Claim(const void* storage) {
        unsigned first = 0;
        if (FirstSlot* mine = SrvcThreadSlot<FirstSlot>::Get()) {
            if (mine->plusOne == 0) {
                mine->plusOne = threadsDealt_.fetch_add(1, std::memory_order_relaxed) % kSlots + 1;
            }
            first = mine->plusOne - 1;
        }
        for (unsigned n = 0; n < kSlots; ++n) {
            Slot& slot = slots_[(first + n) % kSlots];
            const void* free = nullptr;
            if (slot.announced.compare_exchange_strong(free, storage, std::memory_order_seq_cst)) {
                return &slot.announced;
            }
        }
        return nullptr;
    }
};

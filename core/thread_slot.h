// SrvcThreadSlot<T>: one T per thread for the library's own per-thread state, value-initialised
// on a thread's first use. T is trivially destructible and tells the slot apart (each use has
// a type of its own): no destructor of it runs at a thread's end, which is ended explicitly
// (core/thread_detach.h).
//
// On ELF this is a thread_local. On Windows it is not: the toolchain emulates thread_local with
// a platform TLS index that it takes on each load's first use and never gives back, so a host
// that loads and unloads the library a thousand times runs out of indexes. Here each slot owns
// one TLS index for the life of the loaded library: taken while the loader reports the process
// attach (the library's static objects are made then), given back while it reports the detach
// (they are destroyed then, after DllMain's own detach). The index holds the thread's block,
// one of a list that the slot keeps: a thread's end (DLL_THREAD_DETACH, SrvcThreadSlotsEnd)
// gives its blocks back for a later thread to take, and the unload frees them all, those of
// threads still alive included.
// The block list and the slots' list take no lock: blocks are only pushed, and taken and given
// back with one atomic flag each.
//
// Get() is null where there is no storage for the thread (before the slot was made, when the
// process has no TLS index left, or when memory runs out); every caller then does without its
// per-thread state. Get() takes no lock; a thread's first use may allocate.
#pragma once

#include <type_traits>

#if defined(_WIN32)
#include <atomic>
#include <new>

#include "vkbplatform.h"

// Gives the calling thread's block of every slot back, once the thread runs no more of the
// library's code (DLL_THREAD_DETACH, after SrvcThreadDetach).
void SrvcThreadSlotsEnd();

// The part of a slot that does not depend on T: its index, its list of blocks, and the list of
// all slots that SrvcThreadSlotsEnd walks.
class SrvcThreadSlotBase {
  public:
    SrvcThreadSlotBase(const SrvcThreadSlotBase&) = delete;
    SrvcThreadSlotBase& operator=(const SrvcThreadSlotBase&) = delete;

  protected:
    // What the lists know of a thread's block: whether a thread has it, and the slot's next
    // block. Blocks are never unlinked before the unload, so a walk of the list needs no lock.
    struct Block {
        std::atomic<bool> taken{true};
        Block* next = nullptr;
    };

    // `freeBlock` deletes a block of the derived slot's own kind.
    explicit SrvcThreadSlotBase(void (*freeBlock)(Block*));
    ~SrvcThreadSlotBase();

    // The calling thread's block, if it has one.
    Block* Current() const { return made_ ? static_cast<Block*>(TlsGetValue(index_)) : nullptr; }
    bool Made() const { return made_; }
    // A block given back by an ended thread, now the calling thread's, or null.
    Block* TakeFree();
    // Lists a new block, now the calling thread's.
    void Adopt(Block* block);

  private:
    friend void SrvcThreadSlotsEnd();

    // Made by the constructor; zero (no index) before, in static storage.
    DWORD index_;
    bool made_;
    void (*freeBlock_)(Block*);
    std::atomic<Block*> blocks_;    // pushed only, freed by the destructor
    SrvcThreadSlotBase* nextSlot_;  // the list of all slots, made during static initialisation
};

template <class T>
class SrvcThreadSlot final : private SrvcThreadSlotBase {
    static_assert(std::is_trivially_destructible_v<T>);

  public:
    static T* Get() {
        Block* block = Slot.Current();
        if (block == nullptr) {
            block = Slot.Claim();
        }
        return block != nullptr ? &static_cast<Holder*>(block)->value : nullptr;
    }

  private:
    // A thread's block: the lists' part, then the thread's value.
    struct Holder : Block {
        T value{};
    };

    SrvcThreadSlot() : SrvcThreadSlotBase(&FreeBlock) {}
    ~SrvcThreadSlot() = default;

    Block* Claim() {
        if (!Made()) {
            return nullptr;
        }
        if (Block* block = TakeFree()) {
            static_cast<Holder*>(block)->value = T{};
            return block;
        }
        auto* holder = new (std::nothrow) Holder;
        if (holder != nullptr) {
            Adopt(holder);
        }
        return holder;
    }

    static void FreeBlock(Block* block) { delete static_cast<Holder*>(block); }

    static inline SrvcThreadSlot Slot;
};

#else

template <class T>
class SrvcThreadSlot {
    static_assert(std::is_trivially_destructible_v<T>);

  public:
    static T* Get() { return &value_; }

  private:
    static inline thread_local T value_{};
};

#endif

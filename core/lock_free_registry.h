// SrvcLockFreeRegistry: a process-wide table whose lookups take no lock, for the tables
// that every call and message to a context reads (WindowTable, InstanceTable). It keeps the
// rules of SrvcRegistry: exact-key lookup, insertion if absent, removal; a key or value of
// 0 is never inserted and a miss yields 0. An entry can come to hold 0 (ZeroEntriesHolding:
// the instances bound to a worker that has ended): its readers find none, as for a key never
// listed, while an insertion of its key still finds it and fails.
//
// Threads: Lookup and Contains from any thread, with no lock. InsertIfAbsent, Remove,
// ZeroEntriesHolding, End and Empty only with the table's lock held (RegistryLock): one
// writer at a time.
//
// Storage: an open-addressed array of slots (linear probing), each an atomic key and an
// atomic value, and beside them the writer's own mark of which slots hold an entry. Once a
// slot has a key, that slot keeps it for the array's life: a removal only sets the value to
// 0 and clears the mark, and inserting the same key again fills the same slot. So a
// reader that finds its key in a slot reads that key's value, the one current at the moment
// of its load, and never a value of another key. When an insertion would fill the array
// beyond half, it is rebuilt: the live entries are copied into a new array, sized for them
// (which drops the removed keys, and so also shrinks the table), and the new array is
// published with one store. A reader that took the old array before that store finishes
// its lookup there and sees the table as it was before the insertion: its lookup overlaps
// the insertion and every write since, so its answer is one the table gave during the
// lookup. Replaced arrays are kept until no reader can be in them (SrvcReaderSlots), and
// freed by a later write or by the destructor.
//
// End, the library's end of the table (at its unload, or at the process's end while other
// threads may still be looking up), publishes no array at all and frees what no reader is
// in: a later lookup finds nothing, and an array that a reader is still in is left to it
// (the process is ending then; at an unload no thread calls the library).
//
// Each thread also remembers its last answer per kind of table, with the table's version
// (even while no change is under way, bumped before and after each change by the writer):
// a lookup of the same key in the same version gives that answer again after one load of
// the version, with no announcement and no fence, so that a thread that calls one context
// again and again pays for the table only when the table has changed.
//
// What that buys, measured on the 15-core development machine (bench/context_calls.cpp
// against the same library built with VKB_LOOKUP_MEMO=0, 12 pairs of 1 s runs in alternating
// order by scripts/bench-pair.sh, load average 1.2 to 4.5; medians of the pairs' ratios,
// quartiles in brackets): with one producer, the caller's time per call falls from 75 to
// 44 ns for AuSrvcChangeContext (1.34, 1.22 to 1.56), from 75 to 37 ns for
// AuSrvcChangeContextByInstance, which looks up twice (1.68, 1.57 to 2.14), and from 26 to
// 20 ns for AuSrvcPostMessage (1.30, 1.26 to 1.32); calls reach the worker 1.33 (1.05 to
// 1.48) and 1.53 (1.34 to 1.88) times as fast, posted messages at the same pace (1.02: the
// worker sets it). An announcement is a locked instruction, and it waits for the caller's
// stores of its previous call to reach the worker's core. With eight producers the queue's
// contention hides the difference (0.99 to 1.06, quartiles within 0.82 and 1.25).
//
// A reader that races a removal may still get the value just removed (a window being
// destroyed): whatever it does with it must cope, as a post to a destroyed window fails.
//
// A lookup allocates and frees nothing. A new array is allocated with the lock held, as a
// node of an ordered map would be, a few times in a table's life; replaced arrays are freed
// with the lock held too.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "core/reader_slots.h"
#include "core/thread_slot.h"

// 0 builds the lookups without the remembered answer, every lookup announcing itself in the
// reader slots: the comparison build of the benchmarks (bench/CMakeLists.txt). The library is
// built with it.
#ifndef VKB_LOOKUP_MEMO
#define VKB_LOOKUP_MEMO 1
#endif

template <class Key, class Value>
class SrvcLockFreeRegistry {
    static_assert(std::atomic<Key>::is_always_lock_free && std::atomic<Value>::is_always_lock_free,
                  "readers load keys and values with no lock");

  public:
    SrvcLockFreeRegistry() = default;
    SrvcLockFreeRegistry(const SrvcLockFreeRegistry&) = delete;
    SrvcLockFreeRegistry& operator=(const SrvcLockFreeRegistry&) = delete;

    // No reader may be left (the library's own tables are ended with End instead, and never
    // destroyed).
    ~SrvcLockFreeRegistry() {
        delete current_.load(std::memory_order_relaxed);
        while (retired_ != nullptr) {
            delete std::exchange(retired_, retired_->nextRetired);
        }
    }

    // Any thread, no lock: the value listed for the key at one moment during the call, or 0.
    Value Lookup(Key key) const {
        if (key == Key{}) {
            return Value{};  // 0 marks a slot that never had a key
        }
        if constexpr (!VKB_LOOKUP_MEMO) {
            return Read(key);
        } else {
            // Loaded before the table, so that an answer found below is no older than this
            // version (see version_).
            uint64_t version = version_.load(std::memory_order_acquire);
            Remembered* last = SrvcThreadSlot<Remembered>::Get();  // null: nothing remembered
            if (last != nullptr && last->table == this && last->key == key &&
                last->version == version) {
                return last->value;
            }
            Value value = Read(key);
            if (last != nullptr && version % 2 == 0) {
                *last = Remembered{this, key, value, version};
            }
            return value;
        }
    }

    bool Contains(Key key) const { return Lookup(key) != Value{}; }

    // Any thread, no lock: the table's version (see version_). Taken before a lookup and
    // found the same and even after later reads, it says that no change of the table began
    // in between, so the lookup's answer held all along.
    uint64_t Version() const { return version_.load(std::memory_order_acquire); }

    // With the lock held. False when the key is present already (the old entry stays), when
    // key or value is 0, or when a new array is needed and cannot be had (the table is left
    // as it was).
    bool InsertIfAbsent(Key key, Value value) {
        if (key == Key{} || value == Value{}) {
            return false;
        }
        FreeRetired();
        Array* array = current_.load(std::memory_order_relaxed);
        Slot* slot = array == nullptr ? nullptr : array->Find(key);
        if (slot != nullptr) {
            if (array->Listed(slot)) {
                return false;  // also an entry that holds 0
            }
            Changing changing(version_);
            slot->value.store(value, std::memory_order_release);  // the key's old slot
            array->SetListed(slot, true);
        } else {
            Changing changing(version_);
            if (array == nullptr || 2 * (used_ + 1) > array->Capacity()) {
                array = Rebuild(array, live_ + 1);
                if (array == nullptr) {
                    return false;
                }
            }
            array->Place(key, value);
            ++used_;
        }
        ++live_;
        return true;
    }

    // With the lock held. Removes the entry and returns its value (0 when there was none, or
    // when the entry held 0).
    Value Remove(Key key) {
        FreeRetired();
        Array* array = current_.load(std::memory_order_relaxed);
        Slot* slot = array == nullptr || key == Key{} ? nullptr : array->Find(key);
        if (slot == nullptr || !array->Listed(slot)) {
            return Value{};
        }
        Value value = slot->value.load(std::memory_order_relaxed);
        Changing changing(version_);
        slot->value.store(Value{}, std::memory_order_release);
        array->SetListed(slot, false);
        --live_;
        return value;
    }

    // With the lock held. Every entry that holds `value` (not 0) holds 0 from now on: its
    // readers find none, and its key is never listed again. Walks the whole array, so it is
    // for the rare change that has no key to go by (the end of a worker, for the instances
    // bound to it). The number of entries changed.
    size_t ZeroEntriesHolding(Value value) {
        Array* array = current_.load(std::memory_order_relaxed);
        if (array == nullptr || value == Value{}) {
            return 0;
        }
        Changing changing(version_);
        size_t changed = 0;
        for (size_t i = 0; i < array->Capacity(); ++i) {
            Slot& slot = array->slots[i];
            if (slot.value.load(std::memory_order_relaxed) == value) {
                slot.value.store(Value{}, std::memory_order_release);
                ++changed;
            }
        }
        return changed;
    }

    // With the lock held: the library's end of the table (see the top). From here on a lookup
    // finds nothing; an insertion would list its entry in a new array, which nothing frees.
    void End() {
        Changing changing(version_);
        Array* array = current_.load(std::memory_order_relaxed);
        // Published before the old array's readers are looked at (SrvcReaderSlots).
        current_.store(nullptr, std::memory_order_seq_cst);
        if (array != nullptr) {
            array->nextRetired = retired_;
            retired_ = array;
        }
        FreeRetired();
        live_ = 0;
        used_ = 0;
    }

    // With the lock held: no entry, not even one that holds 0.
    bool Empty() const { return live_ == 0; }

    // With the lock held: replaced arrays not freed yet, because a reader may still be in
    // one or no write has come since.
    size_t RetiredArrays() const {
        size_t count = 0;
        for (const Array* array = retired_; array != nullptr; array = array->nextRetired) {
            ++count;
        }
        return count;
    }

  private:
    struct Slot {
        std::atomic<Key> key{};  // 0: never used in this array
        std::atomic<Value> value{};
    };

    struct Array {
        unsigned bits;
        std::unique_ptr<Slot[]> slots;
        // The writer's own, one per slot: whether its key is listed (its entry may hold 0).
        // Readers never look at it.
        std::unique_ptr<bool[]> listed;
        Array* nextRetired = nullptr;

        size_t Capacity() const { return size_t{1} << bits; }
        bool Listed(const Slot* slot) const { return listed[slot - slots.get()]; }
        void SetListed(const Slot* slot, bool on) { listed[slot - slots.get()] = on; }

        // Multiplicative hashing from the product's top bits, so that keys spaced by a power
        // of two (thread ids, aligned addresses) spread over the array.
        size_t Home(Key key) const {
            uint64_t product = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15u;
            return static_cast<size_t>(product >> (64 - bits));
        }

        // The slot that has the key, or null. Never more than half the slots are used, so
        // the walk always ends at an unused one.
        Slot* Find(Key key) const {
            size_t mask = Capacity() - 1;
            for (size_t i = Home(key);; i = (i + 1) & mask) {
                Key seen = slots[i].key.load(std::memory_order_acquire);
                if (seen == key) {
                    return &slots[i];
                }
                if (seen == Key{}) {
                    return nullptr;
                }
            }
        }

        // Lists a key that has no slot here yet (its value may be 0: an entry that holds 0).
        // The value is stored first, so a reader that sees the key sees its value.
        void Place(Key key, Value value) {
            size_t mask = Capacity() - 1;
            size_t i = Home(key);
            while (slots[i].key.load(std::memory_order_relaxed) != Key{}) {
                i = (i + 1) & mask;
            }
            slots[i].value.store(value, std::memory_order_relaxed);
            slots[i].key.store(key, std::memory_order_release);
            listed[i] = true;
        }
    };

    static constexpr unsigned kMinimumBits = 4;

    // A thread's last answer, per kind of table: the table, key, value and the version it
    // was found in. Kept in a SrvcThreadSlot of its own per kind.
    struct Remembered {
        const SrvcLockFreeRegistry* table = nullptr;
        Key key{};
        Value value{};
        uint64_t version = 0;
    };

    // Tables of one kind made one after the other at the same address start their versions
    // apart, so that an answer remembered from the one before is never taken for this one's.
    static inline std::atomic<uint64_t> tablesMade_{0};

    // The writer's bracket around a change of the table's contents: the version is odd from
    // before the first store of the change to after the last (see version_).
    class Changing {
      public:
        explicit Changing(std::atomic<uint64_t>& version) : version_(version) {
            version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        ~Changing() {
            version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;

      private:
        std::atomic<uint64_t>& version_;
    };

    // Even while no change is under way; every change adds 2. A reader that loads an even
    // version before its lookup may remember the answer and give it again for as long as
    // the version is the same: no change has begun since, so the answer is still the
    // table's. Seeing any store of a change implies seeing its first increment (released
    // before it, acquired by the reader's loads), so a remembered answer never mixes in part
    // of a change it did not count. Written only by the writer, under the lock.
    std::atomic<uint64_t> version_{tablesMade_.fetch_add(1, std::memory_order_relaxed) << 40};

    std::atomic<Array*> current_{nullptr};
    mutable SrvcReaderSlots readers_;
    // The writer's own, under the lock.
    Array* retired_ = nullptr;  // replaced arrays, newest first
    size_t live_ = 0;           // entries listed, those that hold 0 included
    size_t used_ = 0;           // slots of the current array that have a key

    // Publishes an array with room for `entries` at a quarter of its slots, holding the live
    // entries of `old` (those that hold 0 too), and retires `old`. Null when it cannot be
    // allocated.
    Array* Rebuild(Array* old, size_t entries) {
        unsigned bits = std::max(kMinimumBits, static_cast<unsigned>(std::bit_width(4 * entries)));
        auto fresh = std::unique_ptr<Array>(new (std::nothrow) Array{bits, nullptr, nullptr});
        if (fresh == nullptr) {
            return nullptr;
        }
        fresh->slots.reset(new (std::nothrow) Slot[fresh->Capacity()]);
        fresh->listed.reset(new (std::nothrow) bool[fresh->Capacity()]());
        if (fresh->slots == nullptr || fresh->listed == nullptr) {
            return nullptr;
        }
        used_ = 0;
        for (size_t i = 0; old != nullptr && i < old->Capacity(); ++i) {
            if (old->listed[i]) {
                fresh->Place(old->slots[i].key.load(std::memory_order_relaxed),
                             old->slots[i].value.load(std::memory_order_relaxed));
                ++used_;
            }
        }
        // Published before the old array's readers are looked at (SrvcReaderSlots).
        current_.store(fresh.get(), std::memory_order_seq_cst);
        if (old != nullptr) {
            old->nextRetired = retired_;
            retired_ = old;
            FreeRetired();
        }
        return fresh.release();
    }

    // The key's value in the current array, read under an announcement in the reader slots.
    Value Read(Key key) const {
        SrvcReaderSlots::Hold<Array> hold(readers_, current_);
        const Slot* slot = hold.Get() == nullptr ? nullptr : hold.Get()->Find(key);
        return slot == nullptr ? Value{} : slot->value.load(std::memory_order_acquire);
    }

    // Frees the replaced arrays that no reader can be in any more.
    void FreeRetired() {
        for (Array** place = &retired_; *place != nullptr;) {
            Array* array = *place;
            if (readers_.MayFree(array)) {
                *place = array->nextRetired;
                delete array;
            } else {
                place = &array->nextRetired;
            }
        }
    }
};

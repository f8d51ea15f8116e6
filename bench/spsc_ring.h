// Bare single-producer, single-consumer rings of call records: the ceilings of the
// marshalling measures. Carrying a call from one core to another costs at the least the
// record's cache line, and these rings pay little else: no allocation, no lock, no wake-up
// (their consumers spin).
//
// SpscRing keeps the producer's and the consumer's indices on lines of their own, each side
// keeping a copy of the other's index so that it reads the shared one only when its copy
// says the ring is full or empty. Its consumer reads the producer's index after every push,
// so that index's line goes back and forth between the cores once per call when the
// consumer keeps up: between cores far apart (a round trip of 400 ns here) that is the
// ring's own cost, and it is no ceiling there.
//
// SlotRing marks each slot with the lap of the ring it was written in, and its consumer
// reads only the slots: nothing but the records' lines crosses to the consumer, and the
// consumer's index crosses back only when the producer finds the ring full.
//
// With kLockedPush each push also makes one locked read-modify-write, of a counter on a line
// that only the producer touches, and nothing else changes: what one locked instruction per
// push costs, which every post that takes a ticket of a counter shared by all producers
// pays, without the traffic of the shared counter's line. The processor waits at each
// locked instruction for the stores before it (the previous record's line, taken back from
// the consumer's core) to complete, where without it they drain while the producer goes on.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/messages/spin_wait.h"
#include "vkbcore.h"

namespace vkbbench {

template <size_t kSlots, bool kLockedPush = false>
class SpscRing {
    static_assert((kSlots & (kSlots - 1)) == 0, "a power of two");

  public:
    // Producer only. False when the ring is full.
    bool TryPush(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
        size_t tail = producer_.tail.load(std::memory_order_relaxed);
        if (tail - producer_.headSeen == kSlots) {
            producer_.headSeen = consumer_.head.load(std::memory_order_acquire);
            if (tail - producer_.headSeen == kSlots) {
                return false;
            }
        }
        slots_[tail & (kSlots - 1)] = Call{function, first, second};
        if constexpr (kLockedPush) {
            locked_.pushes.fetch_add(1, std::memory_order_seq_cst);
        }
        producer_.tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only. Runs every call that is in the ring now; returns how many ran.
    size_t Drain() {
        size_t head = consumer_.head.load(std::memory_order_relaxed);
        if (head == consumer_.tailSeen) {
            consumer_.tailSeen = producer_.tail.load(std::memory_order_acquire);
            if (head == consumer_.tailSeen) {
                return 0;
            }
        }
        size_t ran = 0;
        for (; head != consumer_.tailSeen; ++head, ++ran) {
            const Call& call = slots_[head & (kSlots - 1)];
            call.function(call.first, call.second);
        }
        consumer_.head.store(head, std::memory_order_release);
        return ran;
    }

  private:
    struct Call {
        SrvcCallProc function;
        UINT_PTR first;
        UINT_PTR second;
    };
    struct alignas(64) ProducerSide {
        std::atomic<size_t> tail{0};
        size_t headSeen = 0;
    };
    struct alignas(64) ConsumerSide {
        std::atomic<size_t> head{0};
        size_t tailSeen = 0;
    };
    struct alignas(64) LockedSide {
        std::atomic<size_t> pushes{0};
    };
    ProducerSide producer_;
    ConsumerSide consumer_;
    LockedSide locked_;
    alignas(64) Call slots_[kSlots];
};

template <size_t kSlots, bool kLockedPush = false>
class SlotRing {
    static_assert((kSlots & (kSlots - 1)) == 0, "a power of two");

  public:
    // Producer only. False when the ring is full.
    bool TryPush(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
        const size_t tail = producer_.tail;
        if (tail - producer_.headSeen == kSlots) {
            producer_.headSeen = consumer_.head.load(std::memory_order_acquire);
            if (tail - producer_.headSeen == kSlots) {
                return false;
            }
        }
        Slot& slot = slots_[tail & (kSlots - 1)];
        slot.function = function;
        slot.first = first;
        slot.second = second;
        if constexpr (kLockedPush) {
            locked_.pushes.fetch_add(1, std::memory_order_seq_cst);
        }
        slot.lap.store(Lap(tail), std::memory_order_release);
        producer_.tail = tail + 1;
        return true;
    }

    // Consumer only. Runs every call that is in the ring now; returns how many ran.
    size_t Drain() {
        size_t head = consumer_.headCopy;
        size_t ran = 0;
        for (;; ++head, ++ran) {
            const Slot& slot = slots_[head & (kSlots - 1)];
            if (slot.lap.load(std::memory_order_acquire) != Lap(head)) {
                break;
            }
            slot.function(slot.first, slot.second);
        }
        if (ran != 0) {
            consumer_.headCopy = head;
            consumer_.head.store(head, std::memory_order_release);
        }
        return ran;
    }

  private:
    // The lap a slot is written in, counted from 1 so that a slot never written reads 0.
    static size_t Lap(size_t index) { return index / kSlots + 1; }

    struct Slot {
        SrvcCallProc function = nullptr;
        UINT_PTR first = 0;
        UINT_PTR second = 0;
        std::atomic<size_t> lap{0};
    };
    struct alignas(64) ProducerSide {
        size_t tail = 0;
        size_t headSeen = 0;
    };
    struct alignas(64) ConsumerSide {
        std::atomic<size_t> head{0};  // published once per drain
        size_t headCopy = 0;
    };
    struct alignas(64) LockedSide {
        std::atomic<size_t> pushes{0};
    };
    ProducerSide producer_;
    ConsumerSide consumer_;
    LockedSide locked_;
    alignas(64) Slot slots_[kSlots];
};

}  // namespace vkbbench

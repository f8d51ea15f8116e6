// A bare single-producer, single-consumer ring of call records: the ceiling of the
// marshalling measures. Carrying a call from one core to another costs at the least the
// record's cache line and the index's, and this ring pays nothing else: no allocation, no
// lock, no wake-up (its consumer spins), the producer's and the consumer's indices on lines
// of their own, each side keeping a copy of the other's index so that it reads the shared
// one only when its copy says the ring is full or empty.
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

}  // namespace vkbbench

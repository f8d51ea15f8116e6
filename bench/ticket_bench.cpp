// The ceiling of eight producers taking tickets from one shared counter, nothing else: what
// any queue that gives each post one ticket of a single counter can reach on this machine
// with the calls measure's eight producers, since every ticket has to bring the counter's
// line to the core that takes it.
//
// Two ways to take a ticket, each in the same rounds as the calls measure (ProducerGroup,
// the same batch of tickets shared out among the producers), with a little work of the
// producer's own between two tickets:
//   shared_ticket_ceiling    a compare-and-swap, as a post takes its ticket in the library's
//                            inbox: the counter read with a read-modify-write that adds
//                            nothing (the line comes for writing), a check of the ticket
//                            against a bound read from another line, the compare-and-swap,
//                            and a pause after each failed try;
//   shared_ticket_fetch_add  a fetch-add, which cannot fail but cannot check a bound either.
// And the first with what a post writes after its ticket, a slot of 32 bytes at the ticket's
// place in an array of them, which no one reads here:
//   shared_ticket_with_slots       two slots to a line, as the library's inbox lays them: the
//                                  producers of neighbouring tickets write the same line;
//   shared_ticket_with_line_slots  a line to each slot.
// The calls measure's own figure over each is printed as `ratio calls_8to1_vs_<name>`.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/bench_support.h"
#include "platform/messages/spin_wait.h"

namespace vkbbench {
namespace {

// As in the calls measure: tickets per round, all producers together, and producers.
constexpr uint64_t kBatchTickets = 8000;
constexpr int kProducers = 8;
constexpr uint64_t kBound = 10000;  // never reached: the check is paid, not taken

// What a producer does between two tickets, on lines of its own: less than any post does
// besides its ticket (a post from one producer to one worker takes about 120 ns in all).
// Without it a thread that has just taken a ticket still holds the line and takes the next
// ones in a row, which no poster does.
constexpr std::chrono::nanoseconds kWorkOfItsOwn{50};

void WorkOfItsOwn() {
    auto until = std::chrono::steady_clock::now() + kWorkOfItsOwn;
    while (std::chrono::steady_clock::now() < until) {
        vkbplatform::CpuRelax();
    }
}

struct alignas(64) SharedTicket {
    std::atomic<uint64_t> tail{0};
    alignas(64) std::atomic<uint64_t> removed{0};  // read by every try, written once a round
    alignas(64) std::atomic<int> running{0};       // producers still taking tickets this round
    std::atomic<uint32_t> done{0};
};

uint64_t TakeByCompareAndSwap(SharedTicket& shared) {
    uint64_t ticket = shared.tail.fetch_add(0, std::memory_order_seq_cst);
    while (true) {
        if (ticket - shared.removed.load(std::memory_order_acquire) >= kBound) {
            ticket = shared.tail.load(std::memory_order_seq_cst);
            continue;
        }
        if (shared.tail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_seq_cst)) {
            return ticket;
        }
        vkbplatform::CpuRelax();
    }
}

uint64_t TakeByFetchAdd(SharedTicket& shared) {
    return shared.tail.fetch_add(1, std::memory_order_seq_cst);
}

// A slot as the inbox has it: a state published last, and the message.
struct Slot {
    std::atomic<uint32_t> state;
    uint32_t message;
    uint64_t hwnd;
    uint64_t wParam;
    uint64_t lParam;
};
static_assert(sizeof(Slot) == 32);

constexpr uint64_t kSlots = 8192;  // a power of two, above a round's tickets
static_assert(kSlots >= kBatchTickets);

// kSlotBytes: 0, no slots; else each slot's share of the array (32: two to a line).
template <size_t kSlotBytes>
class SlotArray {
  public:
    SlotArray() : bytes_(kSlotBytes == 0 ? nullptr : new Line[kSlots * kSlotBytes / 64]()) {}
    void Write(uint64_t ticket) {
        if constexpr (kSlotBytes != 0) {
            auto* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(bytes_.get()) +
                                                 (ticket % kSlots) * kSlotBytes);
            slot->message = 0x800a;
            slot->hwnd = ticket;
            slot->wParam = 0;
            slot->lParam = ticket;
            slot->state.store(1, std::memory_order_release);
        }
    }

  private:
    struct alignas(64) Line {
        Slot slots[2];
    };
    std::unique_ptr<Line[]> bytes_;
};

template <uint64_t (*Take)(SharedTicket&), size_t kSlotBytes = 0>
void SharedTicketCeiling(benchmark::State& state) {
    SharedTicket shared;
    SlotArray<kSlotBytes> slots;
    ProducerGroup producers(kProducers, [&](int) {
        uint64_t last = 0;
        for (uint64_t n = 0; n < kBatchTickets / kProducers; ++n) {
            last = Take(shared);
            slots.Write(last);
            WorkOfItsOwn();
        }
        benchmark::DoNotOptimize(last);
        if (shared.running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Raise(shared.done);
        }
    });
    for (auto _ : state) {
        // The round before has ended: every producer has counted itself out.
        shared.removed.store(shared.tail.load(std::memory_order_relaxed),
                             std::memory_order_release);
        shared.running.store(kProducers, std::memory_order_relaxed);
        shared.done.store(0, std::memory_order_release);
        producers.Run();
        WaitRaised(shared.done, "the last producer of a round");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatchTickets));
}

BENCHMARK_TEMPLATE(SharedTicketCeiling, TakeByCompareAndSwap)
    ->Name("calls_8to1/shared_ticket_ceiling")
    ->UseRealTime();
BENCHMARK_TEMPLATE(SharedTicketCeiling, TakeByFetchAdd)
    ->Name("calls_8to1/shared_ticket_fetch_add")
    ->UseRealTime();
BENCHMARK_TEMPLATE(SharedTicketCeiling, TakeByCompareAndSwap, 32)
    ->Name("calls_8to1/shared_ticket_with_slots")
    ->UseRealTime();
BENCHMARK_TEMPLATE(SharedTicketCeiling, TakeByCompareAndSwap, 64)
    ->Name("calls_8to1/shared_ticket_with_line_slots")
    ->UseRealTime();

}  // namespace
}  // namespace vkbbench

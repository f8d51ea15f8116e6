#include "bench/placement.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "bench/bench_support.h"

namespace vkbbench {

double CacheLineRoundTrip(int from, int to, int trips) {
    // An odd value is the caller's write, which the answerer answers with the next even
    // one; kStop ends the answerer. Neither side pauses while it spins: the round trip is
    // the line's, nothing more.
    constexpr uint64_t kStop = ~uint64_t{0};
    alignas(64) std::atomic<uint64_t> line{0};
    std::thread answerer([&] {
        PinThisThread(to);
        while (true) {
            uint64_t value = line.load(std::memory_order_acquire);
            if (value == kStop) {
                return;
            }
            if ((value & 1) != 0) {
                line.store(value + 1, std::memory_order_release);
            }
        }
    });
    ScopedPin pin(from);
    // The first trips wait for the answerer to start.
    auto trip = [&line](uint64_t& value) {
        line.store(++value, std::memory_order_release);
        while (line.load(std::memory_order_acquire) != value + 1) {
        }
        ++value;
    };
    uint64_t value = 0;
    trip(value);
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < trips; ++n) {
        trip(value);
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    line.store(kStop, std::memory_order_release);
    answerer.join();
    return std::chrono::duration<double, std::nano>(elapsed).count() / trips;
}

void NotePlacement(benchmark::State& state) {
    CpuPair cpus = OneToOneCpus();
    state.counters["line_round_trip_ns"] = CacheLineRoundTrip(cpus.producer, cpus.consumer, 2000);
}

}  // namespace vkbbench

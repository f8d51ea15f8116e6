// The placement of two cores, measured the same way on Linux (placement.cpp) and on Windows
// (win32/): the round trip of one cache line between the calling thread and a thread made
// for the measure, each side spinning until the other's write arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace vkbbench {

// Nanoseconds per round trip over `trips` round trips between the caller (placed by the
// caller beforehand) and a thread that first calls placeAnswerer(). An odd value is the
// caller's write, which the answerer answers with the next even one; kStop ends the
// answerer. Neither side pauses while it spins: the round trip is the line's, nothing more.
template <class PlaceAnswerer>
double LineRoundTrip(PlaceAnswerer placeAnswerer, int trips) {
    constexpr uint64_t kStop = ~uint64_t{0};
    alignas(64) std::atomic<uint64_t> line{0};
    std::thread answerer([&] {
        placeAnswerer();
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
    auto trip = [&line](uint64_t& value) {
        line.store(++value, std::memory_order_release);
        while (line.load(std::memory_order_acquire) != value + 1) {
        }
        ++value;
    };
    uint64_t value = 0;
    trip(value);  // waits for the answerer to start
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < trips; ++n) {
        trip(value);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    line.store(kStop, std::memory_order_release);
    answerer.join();
    return std::chrono::duration<double, std::nano>(elapsed).count() / trips;
}

}  // namespace vkbbench

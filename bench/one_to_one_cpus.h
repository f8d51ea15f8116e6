// The two cores of the one-to-one measures, chosen the same way on Linux and on Windows
// (win32/): the producer (or the caller of a round trip) and the consumer. From
// VKB_BENCH_CPUS ("producer,consumer"; "none" to leave placement to the scheduler), by
// default cores 2 and 3 where the machine has at least four; -1 for a side left to the
// scheduler. Read once, on the first call.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vkbbench {

struct CpuPair {
    int producer = -1;
    int consumer = -1;
};

inline CpuPair OneToOneCpus() {
    static const CpuPair cpus = [] {
        CpuPair pair;
        const char* chosen = std::getenv("VKB_BENCH_CPUS");
        if (chosen != nullptr) {
            if (std::strcmp(chosen, "none") != 0 &&
                std::sscanf(chosen, "%d,%d", &pair.producer, &pair.consumer) != 2) {
                pair = CpuPair{};
            }
            return pair;
        }
        if (std::thread::hardware_concurrency() >= 4) {
            pair = CpuPair{2, 3};
        }
        return pair;
    }();
    return cpus;
}

}  // namespace vkbbench

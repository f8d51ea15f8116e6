// The replaceable global operator new and delete of vkbtests, counting per thread.
#include "support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each form of new below goes through Allocate and each delete through Free, so counting and
// forced failure happen in one place. The counters and the switch are per thread and need no lock.
// Live is shared and atomic, because one thread may free what another allocated.
thread_local long Allocations = 0;
thread_local long Frees = 0;
thread_local long Refused = 0;
thread_local bool Failing = false;
thread_local long Spared = 0;  // allocations still to succeed while Failing
std::atomic<long> Live{0};

void* Allocate(std::size_t size) {
    // With Spared at 2, two calls count it down to 0 and still reach malloc; the third is refused.
    if (Failing && Spared > 0) {
        --Spared;
    } else if (Failing) {
        ++Refused;
        return nullptr;
    }
    // malloc(0) may return null, which operator new would take for exhausted memory.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++Allocations;
        Live.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void Free(void* block) {
    if (block != nullptr) {
        // Counted on the freeing thread, so Frees can exceed Allocations there.
        ++Frees;
        Live.fetch_sub(1, std::memory_order_relaxed);
        std::free(block);
    }
}

}  // namespace

namespace vkbtest {

AllocationCounts AllocationsOnThisThread() {
    return {Allocations, Frees, Refused};
}

long LiveAllocations() {
    return Live.load(std::memory_order_relaxed);
}

void FailAllocationsOnThisThread(bool fail, long spared) {
    Failing = fail;
    Spared = fail ? spared : 0;
}

}  // namespace vkbtest

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Calls the throwing form, so a refusal becomes std::bad_alloc here too.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
// The size goes unused, as free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

// Counts of the allocations made through operator new on the calling thread, and a switch
// that makes them fail there, so that a test can show that a path allocates nothing, frees
// what it allocated, or copes with memory running out. The replacement operators live in
// support/allocation_count.cpp and serve the whole vkbtests program, the library included.
#pragma once

namespace vkbtest {

struct AllocationCounts {
    long allocations = 0;
    long frees = 0;
    long refused = 0;  // allocations that the failure switch made fail
};

AllocationCounts AllocationsOnThisThread();

// Blocks allocated and not yet freed by all threads together.
long LiveAllocations();

// While set, every operator new on the calling thread fails (null or std::bad_alloc), after
// the first `spared` ones from the moment it is set: a path can be made to run out of memory
// part way.
void FailAllocationsOnThisThread(bool fail, long spared = 0);

// The allocations and frees that `body` made on the calling thread.
template <class Body>
AllocationCounts AllocationsOf(Body body) {
    AllocationCounts before = AllocationsOnThisThread();
    body();
    AllocationCounts after = AllocationsOnThisThread();
    return {after.allocations - before.allocations, after.frees - before.frees,
            after.refused - before.refused};
}

}  // namespace vkbtest

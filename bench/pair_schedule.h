// The order of paired runs, the same on Linux (pairs.cpp) and on Windows (win32/): every
// repetition first measures the placement, then runs each pair once, the pairs in an order
// shuffled anew for each repetition, and within a pair ours first or the peer's first,
// alternated per pair and per repetition, so that over the repetitions each side goes first
// as often as the other and within one repetition half the pairs start with ours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

namespace vkbbench {

// placement(repetition) -> double, measured at the start of each repetition; run(repetition,
// placement, index, mineFirst) runs pair number `index`.
template <class Placement, class Run>
void ForEachPairInOrder(size_t pairs, int repetitions, Placement placement, Run run) {
    std::vector<size_t> order(pairs);
    std::iota(order.begin(), order.end(), size_t{0});
    std::mt19937 shuffle{std::random_device{}()};
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        const double placed = placement(repetition);
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t index : order) {
            run(repetition, placed, index, (static_cast<size_t>(repetition) + index) % 2 == 0);
        }
    }
}

}  // namespace vkbbench

// RecordPool over records smaller or less aligned than the free list's link: every block is
// aligned for the record and for the link the pool keeps in it while it is free, blocks never
// overlap, across several chunks, and a block given back is the next one handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "common/record_pool.h"

namespace {

struct alignas(4) TwelveBytes {
    char bytes[12];
};
struct OneByte {
    char byte;
};

template <class T>
void CheckPool() {
    constexpr size_t kPerChunk = 8;
    RecordPool<T, kPerChunk> pool;
    std::vector<unsigned char*> blocks;
    for (size_t index = 0; index < 3 * kPerChunk + 1; ++index) {
        void* block = pool.Take();
        if (block == nullptr) {
            void* chunk = RecordPool<T, kPerChunk>::NewChunk();
            ASSERT_NE(chunk, nullptr);
            pool.AddChunk(chunk);
            block = pool.Take();
        }
        ASSERT_NE(block, nullptr) << "block " << index;
        const auto address = reinterpret_cast<uintptr_t>(block);
        EXPECT_EQ(address % alignof(T), 0u) << "block " << index;
        EXPECT_EQ(address % alignof(void*), 0u) << "block " << index;
        std::memset(block, static_cast<int>(index), sizeof(T));
        blocks.push_back(static_cast<unsigned char*>(block));
    }
    // No block overlaps another: each still holds what was written to it.
    std::set<unsigned char*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (size_t index = 0; index < blocks.size(); ++index) {
        for (size_t at = 0; at < sizeof(T); ++at) {
            ASSERT_EQ(blocks[index][at], static_cast<unsigned char>(index)) << "block " << index;
        }
    }
    // Given back, the blocks come out again newest first.
    pool.Give(blocks[3]);
    pool.Give(blocks[17]);
    EXPECT_EQ(pool.Take(), blocks[17]);
    EXPECT_EQ(pool.Take(), blocks[3]);
}

TEST(RecordPool, BlocksOfSmallRecordsAreAlignedForTheFreeListAndDisjoint) {
    CheckPool<TwelveBytes>();
    CheckPool<OneByte>();
}

}  // namespace

// Memory blocks: zero-filled on allocation, content kept through a resize, and only the
// library's own blocks accepted back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vkbcore.h"

namespace {

// Checks the library's allocator from the client's side: known byte patterns written into blocks
// show whether allocation clears memory, a resize carries the content over and a refused call
// leaves memory alone. The tests pair allocations with frees and read the result codes, because
// the library tells its own blocks from other pointers. AllZero is the byte scan behind the
// zero-fill check.
bool AllZero(const void* block, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(MemoryBlocks, AllocationIsZeroFilledWhateverTheFirstArgument) {
    for (DWORD first : {0u, 1u, 0x42u, 0xFFFFFFFFu}) {
        // Dirty the heap first, so that zeroes are the allocator's doing.
        void* dirty = AuSrvcMemAlloc(0, 4096);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xA5, 4096);
        ASSERT_EQ(AuSrvcMemFree(dirty), SRVC_OK);

        // The size equals that of the block just dirtied and freed, so the heap may well hand the
        // same memory back, with 0xA5 still in it unless the allocator clears it.
        void* block = AuSrvcMemAlloc(first, 4096);
        ASSERT_NE(block, nullptr) << first;
        EXPECT_TRUE(AllZero(block, 4096)) << first;
        memset(block, 0x11, 4096);
        EXPECT_EQ(AuSrvcMemFree(block), SRVC_OK);
    }
}

TEST(MemoryBlocks, ResizeKeepsTheContent) {
    auto* block = static_cast<unsigned char*>(AuSrvcMemAlloc(0, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) {
        // The bytes run from 1 to 16, so none is 0 and a merely zero-filled byte cannot pass for a
        // copied one.
        block[i] = static_cast<unsigned char>(i + 1);
    }
    auto* grown = static_cast<unsigned char*>(AuSrvcMemReAlloc(block, 1 << 20));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(grown[i], i + 1) << "byte " << i;
    }
    memset(grown + 16, 0x22, (1 << 20) - 16);  // the whole new size is the client's

    auto* shrunk = static_cast<unsigned char*>(AuSrvcMemReAlloc(grown, 8));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(shrunk[i], i + 1) << "byte " << i;
    }
    EXPECT_EQ(AuSrvcMemFree(shrunk), SRVC_OK);
    EXPECT_EQ(AuSrvcMemFree(shrunk), SRVC_FAILED) << "a block was freed twice";
}

TEST(MemoryBlocks, PointersThatNameNoBlockAreRefused) {
    void* foreign = malloc(32);
    ASSERT_NE(foreign, nullptr);
    memset(foreign, 0x33, 32);
    char onStack[32];
    auto* block = static_cast<char*>(AuSrvcMemAlloc(0, 32));
    ASSERT_NE(block, nullptr);

    // The last pointer lies inside a live block, so refusing it takes a match on the block's exact
    // start, not on its range.
    for (void* pointer : {static_cast<void*>(nullptr), foreign, static_cast<void*>(onStack),
                          static_cast<void*>(block + 1)}) {
        EXPECT_EQ(AuSrvcMemReAlloc(pointer, 16), nullptr) << pointer;
        EXPECT_EQ(AuSrvcMemFree(pointer), SRVC_FAILED) << pointer;
    }
    EXPECT_EQ(static_cast<unsigned char*>(foreign)[31], 0x33) << "a foreign block was changed";
    free(foreign);
    EXPECT_EQ(AuSrvcMemFree(block), SRVC_OK) << "the refusals harmed the real block";
}

}  // namespace

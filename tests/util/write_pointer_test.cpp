// AuSrvcIsBadWritePtr: 1 for null and for memory that may not be written, 0 otherwise.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "vkbcore.h"

namespace {

TEST(IsBadWritePtr, NullAndUnwritableAreBadWritableIsNot) {
    EXPECT_EQ(AuSrvcIsBadWritePtr(nullptr, 0), 1);
    EXPECT_EQ(AuSrvcIsBadWritePtr(nullptr, 16), 1);

    char onStack[64];
    EXPECT_EQ(AuSrvcIsBadWritePtr(onStack, sizeof(onStack)), 0);

    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* readOnly = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    EXPECT_EQ(AuSrvcIsBadWritePtr(readOnly, 1), 1);
    munmap(readOnly, page);
}

}  // namespace

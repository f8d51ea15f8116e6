// AuSrvcIsBadWritePtr: 1 for null and for memory that may not be written, 0 otherwise.
#include <gtest/gtest.h>

#include "support/read_only_page.h"
#include "vkbcore.h"

namespace {

TEST(IsBadWritePtr, NullAndUnwritableAreBadWritableIsNot) {
    EXPECT_EQ(AuSrvcIsBadWritePtr(nullptr, 0), 1);
    EXPECT_EQ(AuSrvcIsBadWritePtr(nullptr, 16), 1);

    char onStack[64];
    EXPECT_EQ(AuSrvcIsBadWritePtr(onStack, sizeof(onStack)), 0);

    vkbtest::ReadOnlyPage readOnly;
    ASSERT_NE(readOnly.Address(), nullptr);
    EXPECT_EQ(AuSrvcIsBadWritePtr(readOnly.Address(), 1), 1);
}

}  // namespace

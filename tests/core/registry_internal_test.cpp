// The registries' rules: exact-key lookup that never inserts, insertion only where absent,
// no 0 key or value, removal of a missing key is no error.
#include <gtest/gtest.h>

#include "core/registry.h"
#include "vkbplatform.h"

namespace {

TEST(Registry, LookupInsertionAndRemovalFollowTheRules) {
    SrvcRegistry<DWORD, UINT_PTR> table;
    EXPECT_EQ(table.Lookup(7), 0u);
    EXPECT_FALSE(table.Contains(7)) << "a lookup never inserts";

    EXPECT_TRUE(table.InsertIfAbsent(7, 70));
    EXPECT_FALSE(table.InsertIfAbsent(7, 71));
    EXPECT_EQ(table.Lookup(7), 70u) << "the first value stays";
    EXPECT_EQ(table.Lookup(6), 0u);
    EXPECT_EQ(table.Lookup(8), 0u);

    EXPECT_FALSE(table.InsertIfAbsent(0, 1));
    EXPECT_FALSE(table.InsertIfAbsent(9, 0));
    EXPECT_FALSE(table.Contains(0));
    EXPECT_FALSE(table.Contains(9));

    EXPECT_EQ(table.Remove(7), 70u);
    EXPECT_EQ(table.Remove(7), 0u);
    EXPECT_TRUE(table.Empty());
}

TEST(Registry, KeysAreWholeUnsignedValues) {
    SrvcRegistry<UINT_PTR, DWORD> table;
    const UINT_PTR high = ~UINT_PTR{0};
    EXPECT_TRUE(table.InsertIfAbsent(high, 1));
    EXPECT_TRUE(table.InsertIfAbsent(high & 0xFFFFFFFFu, 2)) << "no truncation to 32 bits";
    EXPECT_EQ(table.Lookup(high), 1u);
    EXPECT_EQ(table.Lookup(high & 0xFFFFFFFFu), 2u);
}

}  // namespace

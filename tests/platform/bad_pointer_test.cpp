// The stand-in's IsBadWritePtr, over mappings made for the test: the answer comes from the
// memory map, so ranges that would fault are answered without a fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

TEST(IsBadWritePtr, FollowsTheMappingsOfTheRange) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Four pages: writable, writable (a file mapping of its own), read-only, inaccessible.
    auto* base = static_cast<char*>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    TempDir dir;
    int file = open(dir.Write("page", std::string(page, 'p')).c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    ASSERT_NE(mmap(base + page, page, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file, 0),
              MAP_FAILED);
    close(file);
    ASSERT_EQ(mprotect(base + 2 * page, page, PROT_READ), 0);
    ASSERT_EQ(mprotect(base + 3 * page, page, PROT_NONE), 0);

    struct Case {
        size_t offset;
        size_t size;
        BOOL bad;
    } cases[] = {
        {0, page, FALSE},     {0, 2 * page, FALSE},      // across two writable mappings
        {page - 1, 2, FALSE}, {2 * page - 1, 2, TRUE},   // into the read-only page
        {2 * page, 1, TRUE},  {3 * page + 10, 1, TRUE},  // would fault if touched
        {0, 4 * page, TRUE},  {3 * page, 0, FALSE},      // nothing to write
    };
    for (const Case& each : cases) {
        EXPECT_EQ(IsBadWritePtr(base + each.offset, each.size), each.bad)
            << "offset " << each.offset << " size " << each.size;
    }
    munmap(base, 4 * page);
    EXPECT_TRUE(IsBadWritePtr(base, 1)) << "unmapped";

    // Writable pages on both sides of a hole.
    auto* holed = static_cast<char*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(holed, MAP_FAILED);
    ASSERT_EQ(munmap(holed + page, page), 0);
    EXPECT_FALSE(IsBadWritePtr(holed, page));
    EXPECT_FALSE(IsBadWritePtr(holed + 2 * page, page));
    EXPECT_TRUE(IsBadWritePtr(holed, 3 * page)) << "across the hole";
    munmap(holed, page);
    munmap(holed + 2 * page, page);
    EXPECT_TRUE(IsBadWritePtr(nullptr, 0));
    EXPECT_TRUE(IsBadWritePtr(base, ~static_cast<UINT_PTR>(0))) << "wraps around";
}

}  // namespace

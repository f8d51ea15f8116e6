// File attributes over POSIX modes and names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

// A file with neither trait reports NORMAL alone. Mode 0200 is not read-only although nobody may
// read it, while 0000 is, so missing write permission decides and missing read permission does
// not.
TEST(FileAttributes, ReportedFromModeAndName) {
    TempDir dir;
    struct Case {
        const char* name;
        mode_t mode;
        DWORD expected;
    };
    const Case cases[] = {
        {"plain.ini", 0644, FILE_ATTRIBUTE_NORMAL},
        {"owner-only.ini", 0200, FILE_ATTRIBUTE_NORMAL},
        {"locked.ini", 0444, FILE_ATTRIBUTE_READONLY},
        {"none.ini", 0000, FILE_ATTRIBUTE_READONLY},
        {".hidden.ini", 0644, FILE_ATTRIBUTE_HIDDEN},
        {".both.ini", 0400, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir.Join(c.name), "");
        // The mode is set after the write because a file already at 0444 would refuse an ordinary
        // user's write; chmod also ignores the umask, so the mode is exact.
        ASSERT_EQ(chmod(dir.Join(c.name).c_str(), c.mode), 0);
        EXPECT_EQ(GetFileAttributesA(dir.Join(c.name).c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(GetFileAttributesA(dir.Path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(dir.Join("absent").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

TEST(FileAttributes, ReadOnlyIsTheBitThatCanBeSet) {
    TempDir dir;
    const std::string file = dir.Join(".settings.ini");
    WriteFileBytes(file, "");
    // Starting with group write makes both steps visible: read-only takes 0664 to 0444, and
    // clearing it gives 0644, not 0664.
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);

    EXPECT_TRUE(SetFileAttributesA(
        file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(FileMode(file), 0444u);
    // ARCHIVE was accepted above but is not reported back; HIDDEN comes from the leading dot.
    EXPECT_EQ(GetFileAttributesA(file.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Clearing gives the owner write permission back and keeps the other bits.
    EXPECT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(FileMode(file), 0644u);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

    // Bits with no POSIX counterpart to set fail and change nothing.
    EXPECT_FALSE(SetFileAttributesA(
        file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
    // The dot keeps the file hidden, so a request without HIDDEN contradicts the name and is
    // refused whole.
    EXPECT_FALSE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));  // not hidden
    EXPECT_FALSE(SetFileAttributesA(dir.Join("absent").c_str(), FILE_ATTRIBUTE_NORMAL));
    // Both refused requests on this file included READONLY, so a partly applied one would leave
    // 0444 here.
    EXPECT_EQ(FileMode(file), 0644u);
}

}  // namespace

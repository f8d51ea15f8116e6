// The stand-in's version query: the kernel's release as the version, the NT family as the
// platform, and the record's size checked.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>

#include "vkbplatform.h"

namespace {

// Compares the version query with what uname reports for a correctly sized record, then checks
// that wrong sizes and a null record are refused.
TEST(Version, TheKernelsReleaseIsTheVersion) {
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    // Parts the release does not have stay 0: "6.1" would give 6, 1 and an expected build number
    // of 0.
    unsigned numbers[3] = {0, 0, 0};
    sscanf(name.release, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);

    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, numbers[0]);
    EXPECT_EQ(info.dwMinorVersion, numbers[1]);
    EXPECT_EQ(info.dwBuildNumber, numbers[2]);
    EXPECT_EQ(strncmp(info.szCSDVersion, name.release, sizeof(info.szCSDVersion) - 1), 0);
}

TEST(Version, AWrongSizeIsRefusedUntouched) {
    // 147 is one byte short of the 148 asserted above, 156 is larger: the size must match, not
    // merely suffice.
    for (DWORD size : {0u, 147u, 156u}) {
        OSVERSIONINFOA info;
        memset(&info, 0x5A, sizeof(info));
        info.dwOSVersionInfoSize = size;
        EXPECT_FALSE(GetVersionExA(&info)) << size;
        EXPECT_EQ(info.dwMajorVersion, 0x5A5A5A5Au);
    }
    EXPECT_FALSE(GetVersionExA(nullptr));
}

}  // namespace

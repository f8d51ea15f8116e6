// AuSrvcGetOsVersion: the version query's numbers, and nothing written for a null address.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/utsname.h>

#include "vkbcore.h"

namespace {

TEST(OsVersion, GivesThePlatformAndTheKernelsVersion) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(sscanf(name.release, "%u.%u", &major, &minor), 2) << name.release;

    DWORD platform = 0xDEAD, gotMajor = 0xDEAD, gotMinor = 0xDEAD;
    ASSERT_EQ(AuSrvcGetOsVersion(&platform, &gotMajor, &gotMinor), SRVC_OK);
    EXPECT_EQ(platform, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(gotMajor, major);
    EXPECT_EQ(gotMinor, minor);
}

TEST(OsVersion, AnyNullAddressFailsAndWritesNothing) {
    for (int missing = 0; missing < 3; ++missing) {
        DWORD values[3] = {0xDEAD, 0xDEAD, 0xDEAD};
        DWORD* addresses[3] = {&values[0], &values[1], &values[2]};
        addresses[missing] = nullptr;
        EXPECT_EQ(AuSrvcGetOsVersion(addresses[0], addresses[1], addresses[2]), SRVC_FAILED);
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(values[index], 0xDEADu) << "null at " << missing << ", wrote " << index;
        }
    }
    EXPECT_EQ(AuSrvcGetOsVersion(nullptr, nullptr, nullptr), SRVC_FAILED);
}

}  // namespace

// AuSrvcGetOsVersion: the version query's numbers, and nothing written for a null address.
#include <gtest/gtest.h>
#include <stdio.h>
#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include "vkbcore.h"

namespace {

// The version the system reports by its own means: on Windows the version query itself, as
// a program that declares no compatibility sees it; elsewhere the kernel's release, which is
// what the stand-in's query answers.
bool SystemVersion(unsigned* major, unsigned* minor) {
#if defined(_WIN32)
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info)) {
        return false;
    }
#pragma GCC diagnostic pop
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return true;
#else
    struct utsname name;
    return uname(&name) == 0 && sscanf(name.release, "%u.%u", major, minor) == 2;
#endif
}

TEST(OsVersion, GivesThePlatformAndTheSystemsVersion) {
    unsigned major = 0, minor = 0;
    ASSERT_TRUE(SystemVersion(&major, &minor));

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

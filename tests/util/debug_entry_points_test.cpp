// The debug entry points: one entry point under two names, and no effect from any of them.
#include <gtest/gtest.h>
#include <string.h>

#include "vkbcore.h"

namespace {

// Compares the addresses the loaded library exports under several names and ordinals, then calls
// the debug functions and checks that the buffer passed to them and the debug level stay as they
// were.
TEST(DebugEntryPoints, AssertAndSetModuleNameAreOneEntryPoint) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    FARPROC assertByName = GetProcAddress(module, "AuSrvcAssert");
    // GetProcAddress gives null for a missing export, so without this check two missing names
    // would compare equal.
    ASSERT_NE(assertByName, nullptr);
    EXPECT_EQ(GetProcAddress(module, "AuSrvcDebugSetModuleName"), assertByName);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(390)), assertByName);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(393)), assertByName);
    EXPECT_NE(GetProcAddress(module, "AuSrvcDebugSetModuleID"), assertByName);
    FreeLibrary(module);
}

TEST(DebugEntryPoints, DoNothing) {
    EXPECT_EQ(AuSrvcGetDebugLevel(), 0);
    char name[] = "module";
    // The buffer's own address goes in as the integer argument, so a write through it would show
    // in the string comparison below.
    auto address = reinterpret_cast<UINT_PTR>(name);
    AuSrvcAssert(address, 1, 2);
    AuSrvcDebugSetModuleName(address, sizeof(name), 0);
    AuSrvcDebugSetModuleID(address, 7, 0);
    AuSrvcDebugTraceX(address, name, 1, 2.5, "format %s %d");
    EXPECT_STREQ(name, "module") << "a debug entry point wrote to its argument";
    EXPECT_EQ(AuSrvcGetDebugLevel(), 0);
}

}  // namespace

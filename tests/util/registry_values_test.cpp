// The registry wrappers over a registry file of the stand-in: values read back through
// open, query and close, and AuSrvcGetRegValue's open-query-close.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// Runs the registry wrappers against a small registry text, which the fixture writes to a
// temporary file and names in VKB_REGISTRY before each test body. The tests open keys in that
// store, query values and compare type, bytes and size with this text, so a change here must be
// carried into their expected values. Failures are provoked too, to see that they all arrive as
// SRVC_FAILED and leave no key open.
const char kHive[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vkb\\Core]\r\n"
    "@=\"default text\"\r\n"
    "\"Name\"=\"C:\\\\Program Files\\\\vkb\"\r\n"
    "\"Count\"=dword:0000012c\r\n"
    "\"Blob\"=hex:01,02,03,ff\r\n"
    "\"Empty\"=\"\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vkb]\r\n"
    "\"User\"=\"someone\"\r\n";

class RegistryValues : public ::testing::Test {
  protected:
    // The fixture builds dir_ before SetUp and destroys it after TearDown, so the variable is
    // unset before the directory object goes away.
    void SetUp() override { SetVariable(dir_.Write("registry.reg", kHive).c_str()); }
    void TearDown() override { SetVariable(nullptr); }

    // The stand-in reads its registry file from this variable (null: unset).
    static void SetVariable(const char* value) {
#if defined(_WIN32)
        // On Windows an empty value removes the variable, so this one call covers both setting and
        // unsetting.
        _putenv_s("VKB_REGISTRY", value != nullptr ? value : "");
#else
        if (value != nullptr) {
            setenv("VKB_REGISTRY", value, 1);
        } else {
            unsetenv("VKB_REGISTRY");
        }
#endif
    }

    TempDir dir_;
};

// One expected value. A null name asks for the key's default value, written as @ in the registry
// text.
struct ValueCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

TEST_F(RegistryValues, ValuesComeBackThroughOpenQueryAndClose) {
    // Strings count their closing zero, so the empty one has size 1. The dword 0000012c is 300 and
    // comes back low byte first, as 2c 01 00 00. Four backslashes in kHive are two in the file and
    // one in the value.
    const ValueCase cases[] = {
        {nullptr, REG_SZ, {'d', 'e', 'f', 'a', 'u', 'l', 't', ' ', 't', 'e', 'x', 't', 0}},
        {"name", REG_SZ, {'C', ':', '\\', 'P', 'r', 'o',  'g', 'r', 'a', 'm', ' ',
                          'F', 'i', 'l',  'e', 's', '\\', 'v', 'k', 'b', 0}},
        {"Count", REG_DWORD, {0x2c, 0x01, 0x00, 0x00}},
        {"BLOB", REG_BINARY, {0x01, 0x02, 0x03, 0xff}},
        {"Empty", REG_SZ, {0}},
    };
    HKEY key = nullptr;
    // The path differs in case from the one in the file, as do "name" and "BLOB" above: lookups
    // ignore case.
    ASSERT_EQ(AuSrvcRegOpenKey(HKEY_LOCAL_MACHINE, "Software\\VKB\\core", 0, KEY_READ, &key),
              SRVC_OK);
    ASSERT_NE(key, nullptr);
    for (const ValueCase& each : cases) {
        std::string label = each.name != nullptr ? each.name : "(default)";
        DWORD type = 0xDEAD;
        BYTE data[64];
        // Goes in as the room in the buffer and comes back as the bytes used, so it is set afresh
        // for each value.
        DWORD size = sizeof(data);
        ASSERT_EQ(AuSrvcRegQueryValue(key, each.name, nullptr, &type, data, &size), SRVC_OK)
            << label;
        EXPECT_EQ(type, each.type) << label;
        EXPECT_EQ(std::vector<BYTE>(data, data + size), each.data) << label;

        // A null buffer asks for the size only.
        DWORD needed = 0;
        EXPECT_EQ(AuSrvcRegQueryValue(key, each.name, nullptr, nullptr, nullptr, &needed), SRVC_OK);
        EXPECT_EQ(needed, each.data.size()) << label;
    }
    EXPECT_EQ(AuSrvcRegCloseKey(key), SRVC_OK);
    EXPECT_EQ(AuSrvcRegCloseKey(key), SRVC_FAILED) << "a key was closed twice";
}

TEST_F(RegistryValues, EveryPlatformFailureIsFailed) {
    HKEY key = reinterpret_cast<HKEY>(0x5A5A);
    EXPECT_EQ(AuSrvcRegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key),
              SRVC_FAILED);
    EXPECT_EQ(AuSrvcRegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Vkb\\Core", 0, KEY_WRITE, &key),
              SRVC_FAILED)
        << "the store is read-only";
    ASSERT_EQ(AuSrvcRegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Vkb\\Core", 0, KEY_READ, &key),
              SRVC_OK);

    BYTE small[4];
    memset(small, 0x77, sizeof(small));
    DWORD size = sizeof(small);
    EXPECT_EQ(AuSrvcRegQueryValue(key, "Name", nullptr, nullptr, small, &size), SRVC_FAILED);
    // C:\Program Files\vkb has 20 characters and its zero. The query fails for want of room but
    // still reports the size, and leaves the buffer as it was.
    EXPECT_EQ(size, 21u) << "the size needed";
    EXPECT_EQ(small[0], 0x77);
    DWORD reserved = 0;
    // The failed query left 21 here; without the reset the next call would claim more room than
    // the 4 bytes there are.
    size = sizeof(small);
    // Count fits in 4 bytes, so the non-null reserved pointer is what gets this call refused.
    EXPECT_EQ(AuSrvcRegQueryValue(key, "Count", &reserved, nullptr, small, &size), SRVC_FAILED);
    EXPECT_EQ(AuSrvcRegQueryValue(key, "Missing", nullptr, nullptr, small, &size), SRVC_FAILED);
    EXPECT_EQ(AuSrvcRegCloseKey(key), SRVC_OK);
    EXPECT_EQ(AuSrvcRegCloseKey(reinterpret_cast<HKEY>(0x7FFF0000)), SRVC_FAILED);
}

TEST_F(RegistryValues, GetRegValueReadsOneValueAndClosesItsKey) {
    char text[32];
    DWORD type = 0;
    DWORD size = sizeof(text);
    EXPECT_EQ(AuSrvcGetRegValue(HKEY_CURRENT_USER, "Software\\Vkb", "User", &type,
                                reinterpret_cast<BYTE*>(text), &size),
              SRVC_OK);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(text, "someone");
    EXPECT_EQ(size, 8u);

    size = sizeof(text);
    EXPECT_EQ(AuSrvcGetRegValue(HKEY_CURRENT_USER, "Software\\Missing", "User", &type,
                                reinterpret_cast<BYTE*>(text), &size),
              SRVC_FAILED);

    // The stand-in numbers opened keys upwards and never reuses a number, so the key that
    // AuSrvcGetRegValue opened between two of ours lies between them, and must be closed.
    HKEY before = nullptr;
    HKEY after = nullptr;
    ASSERT_EQ(AuSrvcRegOpenKey(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &before), SRVC_OK);
    EXPECT_EQ(AuSrvcGetRegValue(HKEY_CURRENT_USER, "Software\\Vkb", "NoSuchValue", &type,
                                reinterpret_cast<BYTE*>(text), &size),
              SRVC_FAILED);
    ASSERT_EQ(AuSrvcRegOpenKey(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &after), SRVC_OK);
    auto first = reinterpret_cast<UINT_PTR>(before);
    // If the first key is n, the inner call took n + 1 and the last key n + 2. With another gap, n
    // + 1 would not be the inner call's one key and the close below would prove nothing.
    ASSERT_EQ(reinterpret_cast<UINT_PTR>(after), first + 2);
    EXPECT_EQ(AuSrvcRegCloseKey(reinterpret_cast<HKEY>(first + 1)), SRVC_FAILED)
        << "the key opened for the missing value was left open";
    EXPECT_EQ(AuSrvcRegCloseKey(before), SRVC_OK);
    EXPECT_EQ(AuSrvcRegCloseKey(after), SRVC_OK);
}

}  // namespace

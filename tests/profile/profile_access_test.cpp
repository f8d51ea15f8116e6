// The private-profile exports: built key names, the argument tests of the private
// writes and the block read, clearing the read-only attribute, integer texts and
// blocks.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// Runs the private-profile exports on small files in a temporary directory and checks the value
// returned, the bytes left in the file and the file's mode or attributes. A test writes the file's
// text first, in several cases makes it read-only, then calls the library and compares. The
// fixture is built anew for each test, so no file or mode carries over from one to the next.
class ProfileAccess : public ::testing::Test {
  protected:
    // Must stay declared before file_: members are initialised in declaration order, and file_'s
    // initialiser calls dir_.Join.
    TempDir dir_;
    std::string file_ = dir_.Join("private.ini");
};

TEST_F(ProfileAccess, CfReadsBuildTheKeyName) {
    // Longer than the key name the library builds: the 70 characters are cut to 63, so the number
    // 7 falls off the end and the lookup finds the key made of 63 x's.
    const std::string longBase(70, 'x');
    WriteFileBytes(file_,
                   "[s]\nK00=zero\nK07=7\nK123=big\nK-5=minus\n" + std::string(63, 'x') + "=cut\n");
    char buffer[64];
    struct Case {
        const char* base;
        INT number;
        const char* expected;
    };
    // The number takes at least two characters: 0 gives K00 and 7 gives K07, while -5 and 123
    // already fill that width and give K-5 and K123. The lower-case k finds K123 because key
    // lookup ignores case, and number 1 gets the default because there is no K01.
    const Case cases[] = {
        {"K", 0, "zero"},
        {"K", 7, "7"},
        {"k", 123, "big"},
        {"K", -5, "minus"},
        {longBase.c_str(), 7, "cut"},
        {"K", 1, "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuSrvcGetPrivateProfileStringCf("s", c.base, c.number, "<default>", buffer,
                                                  sizeof(buffer), file_.c_str()),
                  strlen(c.expected))
            << c.base << " " << c.number;
        EXPECT_STREQ(buffer, c.expected);
    }
    EXPECT_EQ(AuSrvcGetPrivateProfileIntCf("s", "K", 7, -1, file_.c_str()), 7);
    EXPECT_EQ(AuSrvcGetPrivateProfileIntCf("s", "K", 8, -1, file_.c_str()), -1);
}

// A rejected call returns 0 before touching anything: the read-only file keeps its mode
// and its text.
TEST_F(ProfileAccess, ArgumentTestsTouchNothing) {
    const std::string original = "[s]\nk=1\n";
    WriteFileBytes(file_, original);
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    const char* file = file_.c_str();
    struct Case {
        const char* section;
        const char* key;
        const char* file;
    };
    // Each row spoils one argument alone, with an empty text or a null, so a failure points to the
    // test of that argument.
    const Case cases[] = {
        {"", "k", file},      {nullptr, "k", file}, {"s", "", file},
        {"s", nullptr, file}, {"s", "k", ""},       {"s", "k", nullptr},
    };
    BYTE block[2] = {1, 2};
    for (const Case& c : cases) {
        EXPECT_FALSE(AuSrvcWritePrivateProfileString(c.section, c.key, "2", c.file));
        EXPECT_FALSE(AuSrvcWritePrivateProfileInt(c.section, c.key, 2, c.file));
        EXPECT_FALSE(AuSrvcWritePrivateProfileStruct(c.section, c.key, block, 2, c.file));
        EXPECT_FALSE(AuSrvcGetPrivateProfileStruct(c.section, c.key, block, 2, c.file));
        // Catches a write that clears the read-only state before it tests its arguments, which the
        // unchanged text alone would not show.
        EXPECT_EQ(FileMode(file_), 0444u);
        EXPECT_EQ(ReadFileBytes(file_), original);
    }
    EXPECT_EQ(block[0], 1);
}

TEST_F(ProfileAccess, PrivateWritesClearReadOnlyAndKeepOtherAttributes) {
    const std::string hidden = dir_.Join(".hidden.ini");
    WriteFileBytes(hidden, "[s]\nk=1\n");
    ASSERT_EQ(chmod(hidden.c_str(), 0444), 0);
    ASSERT_EQ(GetFileAttributesA(hidden.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(AuSrvcWritePrivateProfileInt("s", "k", -42, hidden.c_str()));
    EXPECT_EQ(GetFileAttributesA(hidden.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ReadFileBytes(hidden), "[s]\nk=-42\n");

    // A null text deletes the key, after the bit is cleared.
    ASSERT_EQ(chmod(hidden.c_str(), 0444), 0);
    EXPECT_TRUE(AuSrvcWritePrivateProfileString("s", "k", nullptr, hidden.c_str()));
    EXPECT_EQ(ReadFileBytes(hidden), "[s]\n");
    // Clearing the read-only state adds the owner's write bit and no other: 0444 with 0200 is
    // 0644.
    EXPECT_EQ(FileMode(hidden), 0644u);

    // A writable file keeps its mode as it is.
    WriteFileBytes(file_, "");
    // An unusual mode on purpose: a write that reset the mode to a common one such as 0644 would
    // show.
    ASSERT_EQ(chmod(file_.c_str(), 0620), 0);
    EXPECT_TRUE(AuSrvcWritePrivateProfileString("s", "k", "v", file_.c_str()));
    EXPECT_EQ(FileMode(file_), 0620u);

    // A missing file is created.
    const std::string fresh = dir_.Join("fresh.ini");
    EXPECT_TRUE(AuSrvcWritePrivateProfileString("s", "k", "v", fresh.c_str()));
    EXPECT_EQ(ReadFileBytes(fresh), "[s]\nk=v\n");
}

TEST_F(ProfileAccess, BlocksRoundTripAndNeedTheirSize) {
    struct Record {
        DWORD id;
        char name[6];
    } written = {0x01020304, "abc"}, read = {};
    WriteFileBytes(file_, "");
    ASSERT_TRUE(MakeReadOnly(file_));
    EXPECT_TRUE(
        AuSrvcWritePrivateProfileStruct("s", "rec", &written, sizeof(written), file_.c_str()));
    EXPECT_FALSE(IsReadOnly(file_)) << "the write clears the read-only state";
#if !defined(_WIN32)
    EXPECT_EQ(FileMode(file_), 0644u);
#endif
    EXPECT_TRUE(AuSrvcGetPrivateProfileStruct("s", "rec", &read, sizeof(read), file_.c_str()));
    EXPECT_EQ(read.id, written.id);
    EXPECT_STREQ(read.name, "abc");

    // A block is read only with the exact size it was stored with, so one byte less fails. The id
    // of 7 must outlive this failure and the absent key's, as a failed read leaves the caller's
    // block alone.
    Record untouched = {7, "zzz"};
    EXPECT_FALSE(AuSrvcGetPrivateProfileStruct("s", "rec", &untouched, sizeof(untouched) - 1,
                                               file_.c_str()));
    EXPECT_FALSE(
        AuSrvcGetPrivateProfileStruct("s", "absent", &untouched, sizeof(untouched), file_.c_str()));
    EXPECT_EQ(untouched.id, 7u);

    // The block read clears nothing.
    ASSERT_TRUE(MakeReadOnly(file_));
    EXPECT_TRUE(AuSrvcGetPrivateProfileStruct("s", "rec", &read, sizeof(read), file_.c_str()));
    EXPECT_TRUE(IsReadOnly(file_));
}

}  // namespace

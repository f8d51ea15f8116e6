// The default profile before start-up: the bare "auvdc.dat" in the current directory, and
// private paths that are the file name alone.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

class DefaultProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof(previous_)), nullptr);
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(previous_), 0); }

    TempDir dir_;
    char previous_[4096] = {};
};

TEST_F(DefaultProfile, BeforeStartUpIsTheBareNameInTheCurrentDirectory) {
    WriteFileBytes("auvdc.dat", "[S07]\nk=seven\n[S100]\nk=100\n[S-5]\nk=-5\n[Main]\nk=3\n");
    char buffer[32];
    EXPECT_EQ(AuSrvcGetProfileInt("Main", "k", 0), 3);
    EXPECT_EQ(AuSrvcGetProfileString("main", "K", "", buffer, sizeof(buffer)), 1u);
    EXPECT_STREQ(buffer, "3");
    EXPECT_EQ(AuSrvcGetProfileStringEx("S", 7, "k", "", buffer, sizeof(buffer)), 5u);
    EXPECT_STREQ(buffer, "seven");
    EXPECT_EQ(AuSrvcGetProfileIntEx("S", 100, "k", 0), 100);
    EXPECT_EQ(AuSrvcGetProfileIntEx("S", -5, "k", 0), -5);
    EXPECT_EQ(AuSrvcGetProfileIntEx("S", 8, "k", 42), 42);

    EXPECT_TRUE(AuSrvcWriteProfileInt("Main", "k", -42));
    EXPECT_TRUE(AuSrvcWriteProfileString("Main", "name", "Lab"));
    EXPECT_EQ(AuSrvcGetProfileInt("Main", "k", 0), -42);
    EXPECT_NE(ReadFileBytes("auvdc.dat").find("[Main]\nk=-42\nname=Lab\n"), std::string::npos);

    // The default-profile write passes a null key on, and the section goes.
    EXPECT_TRUE(AuSrvcWriteProfileString("S07", nullptr, nullptr));
    EXPECT_EQ(AuSrvcGetProfileStringEx("S", 7, "k", "gone", buffer, sizeof(buffer)), 4u);

    // A read-only default profile is not made writable.
    ASSERT_EQ(chmod("auvdc.dat", 0444), 0);
    const std::string before = ReadFileBytes("auvdc.dat");
    EXPECT_FALSE(AuSrvcWriteProfileString("Main", "k", "1"));
    EXPECT_FALSE(AuSrvcWriteProfileInt("Main", "k", 1));
    EXPECT_EQ(FileMode("auvdc.dat"), 0444u);
    EXPECT_EQ(ReadFileBytes("auvdc.dat"), before);
}

TEST_F(DefaultProfile, PrivatePathBeforeStartUpIsTheNameAlone) {
    char path[600];
    memset(path, 'Z', sizeof(path));
    EXPECT_EQ(AuSrvcPrivateIntializeProfile("x.ini", path, 12345), 1u);
    EXPECT_STREQ(path, "x.ini");

    const std::string longest(259, 'n');
    EXPECT_EQ(AuSrvcPrivateIntializeProfile(longest.c_str(), path, 0), 1u);
    EXPECT_EQ(std::string(path), longest);

    // A path that does not fit is not cut into another file's name: it comes back empty,
    // and nothing beyond the 260 bytes is written.
    const std::string tooLong(300, 'n');
    memset(path, 'Z', sizeof(path));
    EXPECT_EQ(AuSrvcPrivateIntializeProfile(tooLong.c_str(), path, 0), 1u);
    EXPECT_EQ(path[0], '\0');
    EXPECT_EQ(std::string(path + 260, 340), std::string(340, 'Z'));
    EXPECT_EQ(AuSrvcPrivateIntializeProfile(nullptr, path, 0), 1u);
    EXPECT_STREQ(path, "");
}

}  // namespace

// The default profile before start-up: the bare "auvdc.dat", which the platform's profile
// functions resolve as they resolve any bare name (the stand-in: in the current directory;
// Windows: in the Windows directory), and private paths that are the file name alone. Also
// the edges of the caller's buffer for every string read, default and private alike.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>

#include "profile/scrambled_file.h"
#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// The test runs in a directory of its own, where the stand-in puts a bare name.
class DefaultProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
#if defined(_WIN32)
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
        ASSERT_TRUE(length > 0 && length < sizeof(windows));
        bare_ = std::string(windows) + "\\auvdc.dat";
#else
        bare_ = "auvdc.dat";
#endif
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
#if defined(_WIN32)
        SetFileAttributesA(bare_.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        std::filesystem::remove(bare_, ignored);
#endif
    }

    TempDir dir_;
    std::filesystem::path previous_;
    std::string bare_;  // where the platform puts the bare name
};

TEST_F(DefaultProfile, BeforeStartUpIsTheBareNameWhereThePlatformResolvesIt) {
    ASSERT_FALSE(std::filesystem::exists(bare_)) << "a default profile is there already";
    WriteFileBytes(bare_, "[S07]\nk=seven\n[S100]\nk=100\n[S-5]\nk=-5\n[Main]\nk=3\n");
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
    EXPECT_NE(ReadFileText(bare_).find("[Main]\nk=-42\nname=Lab\n"), std::string::npos);

    // The default-profile write passes a null key on, and the section goes.
    EXPECT_TRUE(AuSrvcWriteProfileString("S07", nullptr, nullptr));
    EXPECT_EQ(AuSrvcGetProfileStringEx("S", 7, "k", "gone", buffer, sizeof(buffer)), 4u);
}

// A read-only default profile is not made writable. Wine lets a program run as root write a
// file whose read-only attribute is set.
TEST_F(DefaultProfile, AReadOnlyDefaultProfileIsNotMadeWritable) {
    ASSERT_FALSE(std::filesystem::exists(bare_)) << "a default profile is there already";
    WriteFileBytes(bare_, "[Main]\nk=3\n");
    ASSERT_TRUE(MakeReadOnly(bare_));
    const std::string before = ReadFileBytes(bare_);
    EXPECT_FALSE(AuSrvcWriteProfileString("Main", "k", "1"));
    EXPECT_FALSE(AuSrvcWriteProfileInt("Main", "k", 1));
    EXPECT_TRUE(IsReadOnly(bare_));
    EXPECT_EQ(ReadFileBytes(bare_), before);
}

// Every string read, of the default profile and of a private one, plain and scrambled, at
// the edges of the caller's buffer: no room, room for the zero alone, one byte short of the
// value, just enough, and a null buffer that claims room. A read places at most size - 1
// characters and a zero, counts what it placed, and writes nothing beyond size bytes.
TEST_F(DefaultProfile, StringReadsStayWithinTheBufferAtEveryEdge) {
    ASSERT_FALSE(std::filesystem::exists(bare_)) << "a default profile is there already";
    const std::string privateFile = dir_.Join("private.ini");
    const char* file = privateFile.c_str();
    using Read = std::function<DWORD(LPCSTR key, LPSTR buffer, DWORD size)>;
    const struct {
        const char* name;
        Read read;
    } reads[] = {
        {"GetProfileString",
         [](LPCSTR key, LPSTR buffer, DWORD size) {
             return AuSrvcGetProfileString("S07", key, "dflt", buffer, size);
         }},
        {"GetProfileStringEx",
         [](LPCSTR key, LPSTR buffer, DWORD size) {
             return AuSrvcGetProfileStringEx("S", 7, key, "dflt", buffer, size);
         }},
        {"GetPrivateProfileString",
         [file](LPCSTR key, LPSTR buffer, DWORD size) {
             return AuSrvcGetPrivateProfileString("S07", key, "dflt", buffer, size, file);
         }},
        {"GetPrivateProfileStringCf",
         [file](LPCSTR key, LPSTR buffer, DWORD size) {
             // The key asked for, built again from "K" and its number.
             return AuSrvcGetPrivateProfileStringCf("S07", "K", atoi(key + 1), "dflt", buffer, size,
                                                    file);
         }},
    };
    const struct {
        const char* key;
        DWORD size;
        DWORD count;
        const char* placed;  // with its zero; nullptr: nothing written at all
    } cases[] = {
        {"K07", 0, 0, nullptr},
        {"K07", 1, 0, ""},
        {"K07", 11, 10, "Printer On"},
        {"K07", 12, 11, "Printer One"},
        {"K07", 64, 11, "Printer One"},
        // Short values are looked up in a block larger than the buffer, then placed.
        {"K05", 5, 4, "Tray"},
        {"K05", 6, 5, "Tray1"},
        {"K99", 4, 3, "dfl"},
        {"K99", 5, 4, "dflt"},
    };
    const std::string forms[] = {
        "[S07]\nK07=Printer One\nK05=Tray1\n",
        ScrambledMarker() + ScrambledSection("S07") + ScrambledEntry("K07", "Printer One") +
            ScrambledEntry("K05", "Tray1"),
    };
    constexpr size_t kGuard = 8;
    for (const std::string& form : forms) {
        WriteFileBytes(bare_, form);
        WriteFileBytes(privateFile, form);
        const char* formName = form == forms[0] ? "plain" : "scrambled";
        for (const auto& read : reads) {
            SCOPED_TRACE(std::string(read.name) + " " + formName);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
                std::string buffer(c.size + kGuard, 'Z');
                EXPECT_EQ(read.read(c.key, buffer.data(), c.size), c.count);
                const std::string expected =
                    c.placed ? std::string(c.placed, strlen(c.placed) + 1) : std::string();
                EXPECT_EQ(buffer.substr(0, expected.size()), expected);
                EXPECT_EQ(buffer.substr(c.size), std::string(kGuard, 'Z'));
            }
            EXPECT_EQ(read.read("K07", nullptr, 64), 0u);
        }
    }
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

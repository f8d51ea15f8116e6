// The stand-in's profile writes: only the line concerned changes, files are replaced whole
// and keep their mode, read-only files and unreadable names are refused, blocks are stored
// in the platform's text form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/profile_read.h"
#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

constexpr char kOriginal[] =
    "; settings of the printer\r\n"
    "[Printer]\r\n"
    "  Name = Office  ; not a comment\r\n"
    "Port=LPT1\r\n"
    "\r\n"
    "; the next section\r\n"
    "[Network]\r\n"
    "Address=10.0.0.1\r\n";

TEST(ProfileWrite, ChangesOnlyTheLineConcerned) {
    TempDir dir;
    const std::string file = dir.Join("edit.ini");
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"changed value", "printer", "NAME", "Lab",
         "; settings of the printer\r\n[Printer]\r\n  Name = Lab\r\nPort=LPT1\r\n\r\n"
         "; the next section\r\n[Network]\r\nAddress=10.0.0.1\r\n"},
        {"new key", "Printer", "Copies", "2",
         "; settings of the printer\r\n[Printer]\r\n  Name = Office  ; not a comment\r\n"
         "Port=LPT1\r\nCopies=2\r\n\r\n; the next section\r\n[Network]\r\nAddress=10.0.0.1\r\n"},
        {"new section", "Paper", "Size", "A4", std::string(kOriginal) + "[Paper]\r\nSize=A4\r\n"},
        {"deleted key", "Printer", "Port", nullptr,
         "; settings of the printer\r\n[Printer]\r\n  Name = Office  ; not a comment\r\n\r\n"
         "; the next section\r\n[Network]\r\nAddress=10.0.0.1\r\n"},
        {"deleted section", "Network", nullptr, nullptr,
         "; settings of the printer\r\n[Printer]\r\n  Name = Office  ; not a comment\r\n"
         "Port=LPT1\r\n\r\n; the next section\r\n"},
        {"key not there", "Printer", "Absent", nullptr, kOriginal},
        {"section not there", "Absent", nullptr, nullptr, kOriginal},
        {"same value", "Network", "Address", "10.0.0.1", kOriginal},
    };
    for (const Case& c : cases) {
        WriteFileBytes(file, kOriginal);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.text, file.c_str())) << c.what;
        EXPECT_EQ(ReadFileBytes(file), c.expected) << c.what;
        if (c.key != nullptr) {
            EXPECT_EQ(ReadProfileValue(file, c.section, c.key), c.text ? c.text : "<default>")
                << c.what;
        }
    }
}

TEST(ProfileWrite, EndsOfFilesAndSectionsKeepTheirShape) {
    TempDir dir;
    const std::string file = dir.Join("shape.ini");
    WriteFileBytes(file, "[a]\nx=1");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "y", "2", file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[a]\nx=1\ny=2\n");

    WriteFileBytes(file, "[a]");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "y", "2", file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[a]\ny=2\n");

    WriteFileBytes(file, "[a]\nx=1");
    ASSERT_TRUE(WritePrivateProfileStringA("b", "y", "2", file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[a]\nx=1\n[b]\ny=2\n");

    // Every section of a name goes, and the key goes from the first one, where reads find it.
    WriteFileBytes(file, "[a]\nx=1\nx=dup\n[b]\nx=2\n[A]\nx=3\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "x", nullptr, file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[a]\n[b]\nx=2\n[A]\nx=3\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[b]\nx=2\n");
}

TEST(ProfileWrite, CreatesAMissingFileButNotForADeletion) {
    TempDir dir;
    const std::string file = dir.Join("new.ini");
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("s", nullptr, nullptr, file.c_str()));
    EXPECT_NE(access(file.c_str(), F_OK), 0);

    mode_t mask = umask(022);
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", file.c_str()));
    umask(mask);
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=v\n");
    EXPECT_EQ(FileMode(file), 0644u);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", dir.Join("no/such/dir.ini").c_str()));
}

TEST(ProfileWrite, KeepsModeAndWritesThroughLinks) {
    TempDir dir;
    const std::string file = dir.Join("target.ini");
    WriteFileBytes(file, "[s]\nk=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.ini", dir.Join("link.ini").c_str()), 0);

    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", dir.Join("link.ini").c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=2\n");
    EXPECT_EQ(FileMode(file), 0640u);
    struct stat status;
    ASSERT_EQ(lstat(dir.Join("link.ini").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadProfileValue(dir.Join("link.ini"), "s", "k"), "2");

    ASSERT_EQ(symlink("loop.ini", dir.Join("loop.ini").c_str()), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", dir.Join("loop.ini").c_str()));
}

// No write permission bit means read-only, also for a privileged process, which the kernel
// would let through.
TEST(ProfileWrite, RefusesReadOnlyFiles) {
    TempDir dir;
    const std::string file = dir.Join("locked.ini");
    WriteFileBytes(file, "[s]\nk=1\n");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("s", nullptr, nullptr, file.c_str()));
    BYTE block[2] = {1, 2};
    EXPECT_FALSE(WritePrivateProfileStructA("s", "b", block, sizeof(block), file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=1\n");
    EXPECT_EQ(FileMode(file), 0444u);
}

// Names and texts the format could not give back as written are refused: a line break
// would let a value make entries of its own.
TEST(ProfileWrite, RefusesWhatTheFormatCannotHold) {
    TempDir dir;
    const std::string file = dir.Join("names.ini");
    WriteFileBytes(file, "[s]\nk=1\n");
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"s", "k", "1\n[evil]\nx=1"},
        {"s", "k", "a\rb"},
        {"s\n", "k", "v"},
        {"s]x", "k", "v"},
        {"s", "k\n", "v"},
        {"s", "a=b", "v"},
        {"s", " ", "v"},
        {"s", "", "v"},
        {"s", " ;k", "v"},
        {"s", "[k", "v"},
        {nullptr, "k", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.text, file.c_str()))
            << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)");
    }
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", nullptr));
    EXPECT_EQ(ReadFileBytes(file), "[s]\nk=1\n");
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
}

TEST(ProfileWrite, BlocksUseThePlatformsTextForm) {
    TempDir dir;
    const std::string file = dir.Join("blocks.ini");
    BYTE block[3] = {0x01, 0xAB, 0xFF};
    ASSERT_TRUE(WritePrivateProfileStructA("s", "b", block, sizeof(block), file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), "[s]\nb=01ABFFAB\n");  // checksum 0x1AB mod 256

    // Text as the platform writes it (and lower-case digits) reads back here.
    WriteFileBytes(file,
                   "[s]\r\nb=01ABFFAB\r\nlower=01abffab\r\nempty=00\r\nbadsum=01ABFFAC\r\n"
                   "short=01ABFF\r\nlong=01ABFF00AB\r\nnothex=01ABFGAB\r\n");
    struct Case {
        const char* key;
        UINT size;
        bool ok;
    };
    const Case cases[] = {
        {"b", 3, true},       {"lower", 3, true},   {"empty", 0, true},  {"b", 2, false},
        {"b", 4, false},      {"badsum", 3, false}, {"short", 3, false}, {"long", 3, false},
        {"nothex", 3, false}, {"absent", 3, false},
    };
    for (const Case& c : cases) {
        BYTE read[4] = {0x55, 0x55, 0x55, 0x55};
        EXPECT_EQ(GetPrivateProfileStructA("s", c.key, read, c.size, file.c_str()) != 0, c.ok)
            << c.key << " size " << c.size;
        if (c.ok && c.size == 3) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "\x01\xAB\xFF\x55") << c.key;
        } else if (!c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 4), "\x55\x55\x55\x55") << c.key;
        }
    }
    ASSERT_TRUE(WritePrivateProfileStructA("s", "b", nullptr, 0, file.c_str()));
    EXPECT_EQ(ReadProfileValue(file, "s", "b"), "<default>");
}

}  // namespace

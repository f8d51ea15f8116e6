// Reads of scrambled profile files through the read exports: the marker test, the integer
// and string readers, and the choices made where the format leaves them open.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "profile/scrambled_file.h"
#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

std::string Unscrambled(std::string_view stored) {
    std::string plain(stored);
    for (char& c : plain) {
        c = static_cast<char>(ScrambleTable.inverse[static_cast<unsigned char>(c)]);
    }
    return plain;
}

std::string ReadString(const std::string& file, const char* section, const char* key,
                       DWORD size = 64, const char* defaultText = "<default>") {
    std::string buffer(size, '\0');
    DWORD count =
        AuSrvcGetPrivateProfileString(section, key, defaultText, buffer.data(), size, file.c_str());
    EXPECT_LT(count, size);
    return buffer.substr(0, count);
}

class ScrambledRead : public ::testing::Test {
  protected:
    TempDir dir_;
    std::string file_ = dir_.Join("scrambled.dat");
};

// The file counts as scrambled only when the marker value is stored scrambled, byte for
// byte: then the read finds the scrambled entry, otherwise the plain one beside it.
TEST_F(ScrambledRead, MarkerIsRecognisedExactly) {
    const std::string entries = ScrambledSection("Printer") + ScrambledEntry("Name", "scrambled") +
                                "[Printer]\nName=plain\n";
    struct Case {
        const char* what;
        std::string marker;
        bool scrambled;
    };
    const Case cases[] = {
        {"marker", ScrambledMarker(), true},
        {"marker value quoted",
         ScrambledSection("SSDATA") + Scrambled("VERSION") + "=\"" + Scrambled("0x0200") + "\"\n",
         true},
        {"no marker", "", false},
        {"plain value", ScrambledSection("SSDATA") + Scrambled("VERSION") + "=0x0200\n", false},
        {"other case", ScrambledSection("SSDATA") + ScrambledEntry("VERSION", "0X0200"), false},
        {"extra character", ScrambledSection("SSDATA") + ScrambledEntry("VERSION", "0x02000"),
         false},
        {"plain names", std::string("[SSDATA]\nVERSION=").append(Scrambled("0x0200")).append("\n"),
         false},
        {"plain marker", "[SSDATA]\nVERSION=0x0200\n", false},
    };
    for (const Case& c : cases) {
        WriteFileBytes(file_, c.marker + entries);
        EXPECT_EQ(ReadString(file_, "Printer", "Name"), c.scrambled ? "scrambled" : "plain")
            << c.what;
    }
}

// Whether the file is scrambled is decided for each version of it: over many versions that
// switch between the two forms, with a file of one version read in between, every read of
// a version goes by that version's own marker.
TEST_F(ScrambledRead, EachVersionGoesByItsOwnMarker) {
    const std::string entries = ScrambledSection("Printer") + ScrambledEntry("Name", "scrambled") +
                                ScrambledEntry("Copies", "7") + "[Printer]\nName=plain\nCopies=3\n";
    const std::string other = dir_.Join("other.dat");
    WriteFileBytes(other, ScrambledMarker() + entries);
    for (int version = 0; version < 50; ++version) {
        const bool scrambled = version % 3 == 0;
        WriteFileBytes(file_, (scrambled ? ScrambledMarker() : std::string()) + entries +
                                  "; version " + std::to_string(version) + "\n");
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(ReadString(file_, "Printer", "Name"), scrambled ? "scrambled" : "plain")
                << "version " << version;
            EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Copies", -1, file_.c_str()),
                      scrambled ? 7 : 3)
                << "version " << version;
            EXPECT_EQ(ReadString(other, "Printer", "Name"), "scrambled") << "version " << version;
        }
    }
}

TEST_F(ScrambledRead, IntegersParseAsDecimal) {
    struct Case {
        const char* stored;  // plain form, stored scrambled
        INT expected;
    };
    const Case cases[] = {
        {" -12", -12},
        {"+7a", 7},
        {"0x1F", 0},
        {"abc", 0},
        {"4294967297", 1},
        {"", 0},
        {"2147483648", INT32_MIN},
        {"\t\t99", 99},
    };
    for (const Case& c : cases) {
        WriteFileBytes(file_,
                       ScrambledMarker() + ScrambledSection("n") + ScrambledEntry("v", c.stored));
        EXPECT_EQ(AuSrvcGetPrivateProfileInt("n", "v", 5, file_.c_str()), c.expected)
            << "'" << c.stored << "'";
    }
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("n", "absent", 5, file_.c_str()), 5);
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("absent", "v", 5, file_.c_str()), 5);
}

// Every string read of a scrambled file places and counts exactly what the platform's read
// of the same file in plain form does, cuts and lists included, at every buffer size; beyond
// what it placed, a value or list found leaves zeros up to the buffer's end (the scrambled
// format's promise, which the platform does not make), a default leaves the rest as it was.
// The buffers start filled, not zeroed, so that a zero the read leaves out shows.
TEST_F(ScrambledRead, StringsReadAsTheirPlainFormWouldAtEverySize) {
    const std::string plainFile = dir_.Join("plain.ini");
    WriteFileBytes(plainFile, "[s]\nA=twenty characters..\nB=\nCDE=x\n[empty]\n");
    WriteFileBytes(file_, ScrambledMarker() + ScrambledSection("s") +
                              ScrambledEntry("A", "twenty characters..") + ScrambledEntry("B", "") +
                              ScrambledEntry("CDE", "x") + ScrambledSection("empty"));
    const char* keys[] = {"A", "B", "CDE", "absent", nullptr};
    const char* sections[] = {"s", "empty", "absent"};
    for (const char* section : sections) {
        for (const char* key : keys) {
            for (DWORD size = 1; size <= 24; ++size) {
                std::string expected(size, '\x5A');
                std::string actual(size, '\x5A');
                DWORD expectedCount = GetPrivateProfileStringA(
                    section, key, "defaults", expected.data(), size, plainFile.c_str());
                DWORD actualCount = AuSrvcGetPrivateProfileString(
                    section, key, "defaults", actual.data(), size, file_.c_str());
                SCOPED_TRACE(std::string(section) + "/" + (key ? key : "(list)") + " size " +
                             std::to_string(size));
                EXPECT_EQ(actualCount, expectedCount);
                const size_t placed = std::min<size_t>(size, expectedCount + size_t{1});
                EXPECT_EQ(actual.substr(0, placed), expected.substr(0, placed));
                const bool found = std::string(section) != "absent" &&
                                   (key == nullptr ||
                                    (std::string(section) == "s" && std::string(key) != "absent"));
                EXPECT_EQ(actual.substr(placed),
                          found ? std::string(size - placed, '\0') : expected.substr(placed));
            }
        }
    }
    EXPECT_EQ(ReadString(file_, "s", "A", 8), "twenty ");
    EXPECT_EQ(ReadString(file_, "s", nullptr), std::string("A\0B\0CDE\0", 8));
}

// A value or list found is followed by zeros up to the end of the caller's buffer, which a
// default is not: the rest of a filled buffer shows which bytes the read wrote.
TEST_F(ScrambledRead, AFoundValueIsFollowedByZerosToTheBufferEnd) {
    WriteFileBytes(file_, ScrambledMarker() + ScrambledSection("s") + ScrambledEntry("k", "value") +
                              ScrambledEntry("e", ""));
    struct Case {
        const char* key;
        std::string placed;  // what the read writes before the buffer's tail
        bool zeroTail;
    };
    const Case cases[] = {
        {"k", std::string("value\0", 6), true},
        {"e", std::string("\0", 1), true},
        {nullptr, std::string("k\0e\0\0", 5), true},
        {"absent", std::string("dflt\0", 5), false},
    };
    for (const Case& c : cases) {
        std::string buffer(40, 'Z');
        AuSrvcGetPrivateProfileString("s", c.key, "dflt", buffer.data(), 40, file_.c_str());
        const std::string tail(40 - c.placed.size(), c.zeroTail ? '\0' : 'Z');
        EXPECT_EQ(buffer, c.placed + tail) << (c.key ? c.key : "(list)");
    }
}

// A value whose raw bytes are N, O, N, E is taken for the sentinel and reads as absent; a
// longer value that begins so is a value, also in a buffer too small to hold more than
// those four characters.
TEST_F(ScrambledRead, RawNoneIsAbsentButNothingElseIs) {
    const std::string startsLikeNone = Unscrambled("NONEX");
    WriteFileBytes(file_, ScrambledMarker() + ScrambledSection("s") + Scrambled("raw") + "=NONE\n" +
                              ScrambledEntry("word", "NONE") +
                              ScrambledEntry("long", startsLikeNone));
    EXPECT_EQ(ReadString(file_, "s", "raw"), "<default>");
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("s", "raw", 8, file_.c_str()), 8);
    EXPECT_EQ(ReadString(file_, "s", "word"), "NONE");
    for (DWORD size = 1; size <= 6; ++size) {
        EXPECT_EQ(ReadString(file_, "s", "long", size), startsLikeNone.substr(0, size - 1))
            << "size " << size;
        EXPECT_EQ(ReadString(file_, "s", "absent", size),
                  std::string("<default>").substr(0, size - 1))
            << "size " << size;
    }
}

// What the library writes into a scrambled file is plain; the scrambled reads find it only
// where names and value are their own scrambled forms (the format's fixed characters).
TEST_F(ScrambledRead, PlainEntriesInAScrambledFileAreLookedUpScrambled) {
    WriteFileBytes(file_, ScrambledMarker());
    ASSERT_TRUE(AuSrvcWritePrivateProfileString("Printer", "Name", "Lab", file_.c_str()));
    ASSERT_TRUE(AuSrvcWritePrivateProfileInt("Printer", "Copies", 4, file_.c_str()));
    ASSERT_TRUE(AuSrvcWritePrivateProfileString("'", "\"", "'", file_.c_str()));
    EXPECT_NE(ReadFileText(file_).find("[Printer]\nName=Lab\nCopies=4\n"), std::string::npos);
    EXPECT_EQ(ReadString(file_, "Printer", "Name"), "<default>");
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Copies", -1, file_.c_str()), -1);
    EXPECT_EQ(ReadString(file_, "'", "\""), "'");
    // The block read does not look at the form.
    BYTE block[2] = {7, 9};
    ASSERT_TRUE(AuSrvcWritePrivateProfileStruct("Printer", "Block", block, 2, file_.c_str()));
    BYTE read[2] = {};
    EXPECT_TRUE(AuSrvcGetPrivateProfileStruct("Printer", "Block", read, 2, file_.c_str()));
    EXPECT_EQ(read[1], 9);
}

// Where the format leaves it open: null names and defaults, names too long for the name
// buffers, and an empty buffer give the default or nothing, never a crash or an overrun.
TEST_F(ScrambledRead, OddArgumentsGiveTheDefault) {
    const std::string longest(255, 'k');
    const std::string tooLong(256, 'k');
    WriteFileBytes(file_, ScrambledMarker() + ScrambledSection("s") + ScrambledEntry("k", "value") +
                              ScrambledEntry(longest, "7") + ScrambledEntry(tooLong, "8"));
    EXPECT_EQ(AuSrvcGetPrivateProfileInt(nullptr, "k", 3, file_.c_str()), 3);
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("s", nullptr, 3, file_.c_str()), 3);
    EXPECT_EQ(ReadString(file_, nullptr, "k"), "<default>");
    EXPECT_EQ(ReadString(file_, "s", "absent", 64, nullptr), "");
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("s", longest.c_str(), 3, file_.c_str()), 7);
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("s", tooLong.c_str(), 3, file_.c_str()), 3);
    EXPECT_EQ(ReadString(file_, "s", tooLong.c_str()), "<default>");
    EXPECT_EQ(ReadString(file_, tooLong.c_str(), "k"), "<default>");

    char untouched[3] = {'a', 'b', 'c'};
    EXPECT_EQ(AuSrvcGetPrivateProfileString("s", "k", "dflt", untouched, 0, file_.c_str()), 0u);
    EXPECT_EQ(std::string(untouched, 3), "abc");
}

// The last two are the stand-in's: a writer process made by fork, and the kernel's account of
// the process's resident memory.
#if !defined(_WIN32)

// The marker test and the lookup answer from one version of the file: with another process
// switching the file between a scrambled and a plain version, each holding the value under
// its own names, a read never mixes the marker of one with the entries of the other (which
// would find no entry and give the default).
TEST_F(ScrambledRead, MarkerAndValueComeFromOneVersion) {
    const std::string scrambled =
        ScrambledMarker() + ScrambledSection("Printer") + ScrambledEntry("Name", "scrambled");
    const std::string plain = "[Printer]\nName=plain\n";
    WriteFileBytes(file_, scrambled);
    const std::string next = dir_.Join("next.dat");
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        alarm(30);
        for (int round = 0; getppid() != 1; ++round) {
            WriteFileBytes(next, round % 2 ? scrambled : plain);
            if (rename(next.c_str(), file_.c_str()) != 0) {
                _exit(1);
            }
        }
        _exit(0);
    }
    int mixed = 0;
    int reads = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end || reads < 2000) {
        std::string value = ReadString(file_, "Printer", "Name");
        mixed += value != "scrambled" && value != "plain";
        ++reads;
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// A string read's own work follows what the file holds, not the buffer's size: a buffer of
// 256 MiB, filled and resident beforehand, gets the value (or list), its zero and zeros up to
// its end, while the process's peak of resident memory grows by far less than the buffer
// (work blocks of the caller's size, converted whole, would add it twice).
TEST_F(ScrambledRead, AHugeBufferCostsWhatTheValueCosts) {
    WriteFileBytes(file_, ScrambledMarker() + ScrambledSection("s") + ScrambledEntry("k", "value") +
                              ScrambledEntry("j", "x"));
    const size_t size = size_t{256} << 20;
    std::string buffer(size, '\x5A');
    auto peakKiB = [] {
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKiB();
    EXPECT_EQ(AuSrvcGetPrivateProfileString("s", "k", "", buffer.data(), static_cast<DWORD>(size),
                                            file_.c_str()),
              5u);
    EXPECT_EQ(buffer.find_first_not_of('\0', 6), std::string::npos);
    EXPECT_STREQ(buffer.c_str(), "value");
    buffer.assign(size, '\x5A');
    EXPECT_EQ(AuSrvcGetPrivateProfileString("s", nullptr, "", buffer.data(),
                                            static_cast<DWORD>(size), file_.c_str()),
              4u);
    EXPECT_EQ(buffer.substr(0, 5), std::string("k\0j\0\0", 5));
    EXPECT_EQ(buffer.find_first_not_of('\0', 5), std::string::npos);
    EXPECT_LT(peakKiB() - before, 32 * 1024) << "KiB";
}

#endif

}  // namespace

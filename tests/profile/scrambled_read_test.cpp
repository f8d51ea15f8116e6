// Reads of scrambled profile files through the read exports: the marker test, the integer
// and string readers, and the choices made where the format leaves them open.
#include <gtest/gtest.h>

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
// of the same file in plain form does, cuts and lists included, at every buffer size.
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
                std::string expected(size, '\0');
                std::string actual(size, '\0');
                DWORD expectedCount = GetPrivateProfileStringA(
                    section, key, "defaults", expected.data(), size, plainFile.c_str());
                DWORD actualCount = AuSrvcGetPrivateProfileString(
                    section, key, "defaults", actual.data(), size, file_.c_str());
                EXPECT_EQ(actualCount, expectedCount)
                    << section << "/" << (key ? key : "(list)") << " size " << size;
                EXPECT_EQ(actual, expected)
                    << section << "/" << (key ? key : "(list)") << " size " << size;
            }
        }
    }
    EXPECT_EQ(ReadString(file_, "s", "A", 8), "twenty ");
    EXPECT_EQ(ReadString(file_, "s", nullptr), std::string("A\0B\0CDE\0", 8));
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
    EXPECT_NE(ReadFileBytes(file_).find("[Printer]\nName=Lab\nCopies=4\n"), std::string::npos);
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

}  // namespace

// The table pair of the scrambled format, and a committed scrambled file that holds the
// format to what it was.
#include <ctype.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "profile/scrambled_file.h"
#include "vkbcore.h"

namespace {

// Checks, byte by byte, the properties of the table pair that reading a scrambled file relies on,
// then reads a stored file with known values. The first test accepts any table with these
// properties, so it is the stored file that catches a table changed consistently in both
// directions.
TEST(ScrambleTable, PairIsMutuallyInversePermutationsKeepingTheFormatsSyntax) {
    bool seen[256] = {};
    for (int byte = 0; byte < 256; ++byte) {
        const unsigned char stored = ScrambleTable.forward[byte];
        // No stored byte may come twice; over all 256 bytes that makes the table a permutation, so
        // it can be inverted.
        EXPECT_FALSE(seen[stored]) << "two bytes scramble to " << int(stored);
        seen[stored] = true;
        EXPECT_EQ(ScrambleTable.inverse[stored], byte) << byte;
        // Zero maps to itself and nothing else does, so a scrambled text keeps its length and its
        // end.
        EXPECT_EQ(stored == 0, byte == 0) << byte;
        EXPECT_EQ(isprint(stored) != 0, isprint(byte) != 0) << byte;
        EXPECT_EQ(isalpha(stored) != 0, isalpha(byte) != 0) << byte;
        if (isalpha(byte)) {
            // Keeps upper and lower case paired, so a lookup that ignores case still works on
            // scrambled names.
            EXPECT_EQ(ScrambleTable.forward[toupper(byte)], toupper(stored)) << byte;
        }
    }
    EXPECT_EQ(ScrambleTable.inverse[0], 0);
    for (unsigned char syntax : std::string(" \t\r\n[]=;\"'")) {
        EXPECT_EQ(ScrambleTable.forward[syntax], syntax) << int(syntax);
    }
    // Names and values really are disguised.
    EXPECT_NE(Scrambled("SSDATA"), "SSDATA");
    EXPECT_NE(Scrambled("0x0200"), "0x0200");
}

TEST(ScrambleTable, CommittedScrambledFileStillReads) {
    // Found beside this source file through __FILE__, so the source tree must still be in place
    // when the test runs.
    const std::string file =
        (std::filesystem::path(__FILE__).parent_path() / "scrambled_fixture.dat").string();
    char buffer[64];
    EXPECT_EQ(
        AuSrvcGetPrivateProfileString("Printer", "Name", "", buffer, sizeof(buffer), file.c_str()),
        14u);
    EXPECT_STREQ(buffer, "Office Laser 4");
    EXPECT_EQ(
        AuSrvcGetPrivateProfileString("Paper", "Size", "", buffer, sizeof(buffer), file.c_str()),
        11u);
    EXPECT_STREQ(buffer, "A4 portrait");
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Copies", 0, file.c_str()), 3);
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("printer", "OFFSET", 0, file.c_str()), -12);
}

}  // namespace

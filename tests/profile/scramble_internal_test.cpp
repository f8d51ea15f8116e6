// The byte substitutions of the scrambled form.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "profile/scrambled_profile.h"
#include "vkbscramble.h"

namespace {

// Converts a text byte by byte through ScrambleTable.forward, which gives the tests an expected
// result that does not come from the functions they check. Those functions work on destinations
// filled with '#', so a byte written beyond the count, or one left out, shows up. The text forms
// stop converting at the first zero, whereas the block form converts the whole count.
std::string Forward(std::string plain) {
    for (char& c : plain) {
        c = static_cast<char>(ScrambleTable.forward[static_cast<unsigned char>(c)]);
    }
    return plain;
}

TEST(ScrambleText, ConvertsUpToTheFirstZeroOfCountBytes) {
    struct Case {
        std::string source;
        int32_t count;
        std::string expected;  // all 8 bytes of the destination afterwards
    };
    const std::string abc = Forward("abc");
    // The third row needs the explicit length of 5, or the string would end at its inner zero.
    // From "ab\0cd" two bytes are converted and the other three become zeros, so c and d never
    // reach the destination.
    const Case cases[] = {
        {"abc", 3, abc + "#####"},                       // no terminator written
        {"abc", 5, abc + std::string(2, '\0') + "###"},  // zero-filled past the text
        {std::string("ab\0cd", 5), 5, Forward("ab") + std::string(3, '\0') + "###"},
        {"abc", 0, "########"},
        {"abc", -4, "########"},
    };
    for (const Case& c : cases) {
        char destination[8];
        memset(destination, '#', sizeof(destination));
        EXPECT_EQ(SrvcScrambleText(destination, c.source.data(), c.count), destination);
        EXPECT_EQ(std::string(destination, 8), c.expected) << c.source << " count " << c.count;
    }
    char destination[4] = {'#', '#', '#', '#'};
    // A null source counts as an empty text: the two bytes of the count become zeros and the rest
    // stays.
    SrvcScrambleText(destination, nullptr, 2);
    EXPECT_EQ(std::string(destination, 4), std::string("\0\0##", 4));
}

TEST(ScrambleText, UnscramblingGivesEveryByteBack) {
    std::string plain;
    // Starts at 1 because a zero would end the text; the 255 bytes and their terminator make up
    // the count of 256.
    for (int byte = 1; byte < 256; ++byte) {
        plain.push_back(static_cast<char>(byte));
    }
    std::string stored(256, '#');
    std::string back(256, '#');
    SrvcScrambleText(stored.data(), plain.c_str(), 256);
    EXPECT_EQ(stored, Forward(plain) + std::string(1, '\0'));
    SrvcUnscrambleText(back.data(), stored.c_str(), 256);
    EXPECT_EQ(back, plain + std::string(1, '\0'));
}

// The block form goes through zeros, so the separators of a list of names survive.
TEST(ScrambleText, BlockKeepsZerosAndConvertsPastThem) {
    const std::string stored = Forward("A") + std::string(1, '\0') + Forward("BC") + '\0' + '\0';
    char plain[8];
    memset(plain, '#', sizeof(plain));
    SrvcUnscrambleBlock(plain, stored.data(), static_cast<int32_t>(stored.size()));
    EXPECT_EQ(std::string(plain, 8), std::string("A\0BC\0\0##", 8));
    memset(plain, '#', sizeof(plain));
    SrvcUnscrambleBlock(plain, nullptr, 3);
    EXPECT_EQ(std::string(plain, 4), std::string("\0\0\0#", 4));
    SrvcUnscrambleBlock(plain, stored.data(), 0);
    EXPECT_EQ(plain[3], '#');
}

}  // namespace

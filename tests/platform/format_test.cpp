// The platform's formatted print.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "vkbplatform.h"

namespace {

// The width in %02d is a minimum that counts the sign: 7 becomes 07, while 100 and -5 stay as they
// are.
TEST(Format, BuiltNamesAndIntegers) {
    struct Case {
        const char* base;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"S", 7, "S07"}, {"S", 100, "S100"}, {"K", 0, "K00"}, {"S", -5, "S-5"}, {"", 3, "03"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // The returned length leaves out the terminating null, as strlen does.
        EXPECT_EQ(wsprintfA(buffer, "%s%02d", c.base, c.number),
                  static_cast<int>(strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
    }
    char buffer[16];
    EXPECT_EQ(wsprintfA(buffer, "%d", -42), 3);
    EXPECT_STREQ(buffer, "-42");
}

TEST(Format, StopsAtThePlatformsLimit) {
    char buffer[2048];
    std::string longText(1500, 'a');
    // The buffer could hold all 1500 characters, so the cut at 1023, plus the terminator, comes
    // from the function itself.
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), longText.substr(0, 1023));
}

}  // namespace

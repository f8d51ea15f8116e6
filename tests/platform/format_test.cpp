// The platform's formatted print, bounded.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "vkbplatform.h"

namespace {

TEST(Format, BuiltNamesAndTheirCuts) {
    struct Case {
        const char* base;
        int number;
        int size;
        const char* expected;
    };
    const Case cases[] = {
        {"S", 7, 64, "S07"},  {"S", 100, 64, "S100"},  {"K", 0, 64, "K00"},
        {"S", -5, 64, "S-5"}, {"Port", 12, 5, "Port"}, {"Port", 12, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        int placed = wnsprintfA(buffer, c.size, "%s%02d", c.base, c.number);
        EXPECT_EQ(std::string(buffer), c.expected) << c.base << c.number << " in " << c.size;
        EXPECT_EQ(placed, static_cast<int>(strlen(c.expected)));
    }
    char untouched[2] = {'x', 'y'};
    EXPECT_EQ(wnsprintfA(untouched, 0, "%d", 1), 0);
    EXPECT_EQ(untouched[0], 'x');
}

TEST(Format, WsprintfStopsAtThePlatformsLimit) {
    char buffer[2048];
    std::string longText(1500, 'a');
    EXPECT_EQ(wsprintfA(buffer, "%d", -42), 3);
    EXPECT_STREQ(buffer, "-42");
    EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), longText.substr(0, 1023));
}

}  // namespace

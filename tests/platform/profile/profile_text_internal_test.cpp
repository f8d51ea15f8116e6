// The lookups of a parsed profile text: names compared by their folded 16-byte head, hash and
// length before their remaining bytes, and keys hashed with their section's name.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile/profile_text.h"

namespace {

using vkbplatform::kNotFound;
using vkbplatform::ProfileText;

// The value FindValue finds, checked against FindKey(FindSection()); "<none>" when neither
// finds one.
std::string Lookup(const ProfileText& profile, const std::string& section, const std::string& key) {
    const size_t found = profile.FindValue(section, key);
    EXPECT_EQ(found, profile.FindKey(profile.FindSection(section), key)) << section << "/" << key;
    return found == kNotFound ? "<none>" : std::string(profile.Value(found));
}

// Names of 16 bytes and more that share their head, or differ only in case or past byte 16,
// each find their own key and no other; a section's keys are not found through another
// section, not even one of the same name.
TEST(ProfileText, NamesThatShareTheirHeadFindTheirOwnKeys) {
    const ProfileText profile(
        "[Section name of twenty]\n"
        "abcdefghijklmnop=16\n"
        "abcdefghijklmnopq=17\n"
        "abcdefghijklmnopqrsX=20X\n"
        "abcdefghijklmnopqrsY=20Y\n"
        "[other]\n"
        "abcdefghijklmnopq=other 17\n"
        "short=other short\n"
        "[section name of twenty]\n"
        "short=second section\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Section name of twenty", "abcdefghijklmnop", "16"},
        {"SECTION NAME OF TWENTY", "ABCDEFGHIJKLMNOP", "16"},
        {"Section name of twenty", "abcdefghijklmnopq", "17"},
        {"Section name of twentY", "abcdefghijklmnopQ", "17"},
        {"Section name of twenty", "abcdefghijklmnopqrsX", "20X"},
        {"Section name of twenty", "abcdefghijklmnopqrsy", "20Y"},
        {"Section name of twenty", "abcdefghijklmnopqrsZ", "<none>"},
        {"Section name of twenty", "abcdefghijklmnopr", "<none>"},
        {"Section name of twenty", "abcdefghijklmno", "<none>"},
        {"Section name of twenty", "abcdefghijklmnop@", "<none>"},
        {"Section name of twenty", "short", "<none>"},
        {"Section name of twentz", "abcdefghijklmnop", "<none>"},
        {"Section name of twenty!", "abcdefghijklmnop", "<none>"},
        {"other", "abcdefghijklmnopq", "other 17"},
        {"other", "abcdefghijklmnop", "<none>"},
        {"other", "short", "other short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lookup(profile, c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

// FindKey is handed FindSection's answer, which may be that there is no such section.
TEST(ProfileText, NoSectionHasNoKeys) {
    const ProfileText profile("[s]\nk=v\n");
    EXPECT_EQ(profile.FindKey(kNotFound, "k"), kNotFound);
    EXPECT_EQ(profile.FindKey(profile.FindSection("t"), "k"), kNotFound);
    const ProfileText empty("");
    EXPECT_EQ(empty.FindKey(0, "k"), kNotFound);
    EXPECT_EQ(empty.FindValue("s", "k"), kNotFound);
}

}  // namespace

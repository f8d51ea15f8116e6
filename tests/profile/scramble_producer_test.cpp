// Scrambled files made from the published header alone (a C producer over the platform's
// profile write) are recognised by the library and read back value for value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/scrambled_file.h"
#include "support/temp_dir.h"
#include "vkbcore.h"
#include "vkbscramble.h"

// Writes a scrambled file through a C function that uses no library code, then reads it back
// through the library's exports, so the two sides must agree on the format. The shared entries
// travel as a flat array of section, key and value pointers. Further tests hold the header's
// marker constants to the table, and check that the marker text turns a file's reads to the
// scrambled form and is never placed in part.
extern "C" int CProducerWriteScrambled(const char* file, const char* const* entries, size_t count);

namespace {

struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

const std::vector<Entry>& Entries() {
    // The values cover what a text format could damage: an empty value, a sign, backslashes, bytes
    // above 0x7F, and a text with quotes, a semicolon and an equals sign inside it.
    static const std::vector<Entry> entries = {
        {"Printer", "Name", "Office Laser 4"},  {"Printer", "Copies", "3"},
        {"Printer", "Offset", "-12"},           {"Printer", "Empty", ""},
        {"Paper", "Size", "A4 portrait"},       {"Paper", "Tray", "\"upper\" tray; #2 = main"},
        {"Network", "Host", "192.168.10.20"},   {"Network", "Community", "pub\xE9lic \xA0\xFF"},
        {"Network", "Path", "C:\\Spool\\Jobs"},
    };
    return entries;
}

TEST(ScrambleProducer, FileFromTheHeaderAloneReadsBackEveryValue) {
    TempDir dir;
    const std::string file = dir.Join("made.dat");
    // Holds three pointers for each entry, 27 for the nine, but the producer is given the number
    // of entries, 9. The pointers refer to string literals, so they stay valid throughout.
    std::vector<const char*> flat;
    for (const Entry& entry : Entries()) {
        flat.insert(flat.end(), {entry.section, entry.key, entry.value});
    }
    ASSERT_EQ(CProducerWriteScrambled(file.c_str(), flat.data(), Entries().size()), 1);

    const std::string bytes = ReadFileBytes(file);
    EXPECT_EQ(bytes.find("Office"), std::string::npos) << "stored in plain form:\n" << bytes;
    for (const Entry& entry : Entries()) {
        char buffer[256];
        DWORD length = AuSrvcGetPrivateProfileString(entry.section, entry.key, "absent", buffer,
                                                     sizeof(buffer), file.c_str());
        // Building the string from the returned length checks the count together with the text.
        EXPECT_EQ(std::string(buffer, length), entry.value) << entry.section << "/" << entry.key;
    }
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Copies", 0, file.c_str()), 3);
    // Names match in any case even when scrambled, because the table maps the two cases of a
    // letter to the two cases of another.
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("printer", "OFFSET", 0, file.c_str()), -12);
    // A key that is present but empty reads as 0; the default of 99 is for a missing key.
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Empty", 99, file.c_str()), 0);
    EXPECT_EQ(AuSrvcGetPrivateProfileInt("Printer", "Missing", 99, file.c_str()), 99);

    char keys[128];
    DWORD count =
        AuSrvcGetPrivateProfileString("Paper", nullptr, "", keys, sizeof(keys), file.c_str());
    // Each name is counted with its zero, 5 and 5, but the extra zero that ends the list is not
    // counted.
    EXPECT_EQ(std::string(keys, count), std::string("Size\0Tray\0", 10));
}

TEST(ScrambleProducer, MarkerConstantsAreTheStoredFormsOfThePlainOnes) {
    EXPECT_EQ(Scrambled(SRVC_SCRAMBLE_MARKER_SECTION), SRVC_SCRAMBLE_MARKER_SECTION_STORED);
    EXPECT_EQ(Scrambled(SRVC_SCRAMBLE_MARKER_KEY), SRVC_SCRAMBLE_MARKER_KEY_STORED);
    EXPECT_EQ(Scrambled(SRVC_SCRAMBLE_MARKER_VALUE), SRVC_SCRAMBLE_MARKER_VALUE_STORED);
    EXPECT_EQ(Scrambled(SRVC_SCRAMBLE_SENTINEL_PLAIN), SRVC_SCRAMBLE_SENTINEL);
}

// The marker lines alone make a file scrambled; the same text without them reads as plain.
TEST(ScrambleProducer, MarkerLinesMakeAFileScrambled) {
    const char* lineEnds[] = {nullptr, "\r\n"};
    for (const char* lineEnd : lineEnds) {
        char marker[64];
        size_t length = SrvcScrambledMarkerText(marker, sizeof(marker), lineEnd);
        const std::string end = lineEnd ? lineEnd : "\n";
        ASSERT_EQ(std::string(marker, length), "[TTIPDP]" + end + "EVOTBKQ=/u/_//" + end);

        TempDir dir;
        const std::string body = std::string("[") + Scrambled("Job") + "]" + end +
                                 Scrambled("Owner") + "=" + Scrambled("Alice") + end;
        const std::string scrambled = dir.Write("scrambled.dat", body + marker);
        const std::string plain = dir.Write("plain.dat", body);
        char buffer[32];
        AuSrvcGetPrivateProfileString("Job", "Owner", "", buffer, sizeof(buffer),
                                      scrambled.c_str());
        EXPECT_STREQ(buffer, "Alice");
        AuSrvcGetPrivateProfileString("Job", "Owner", "absent", buffer, sizeof(buffer),
                                      plain.c_str());
        EXPECT_STREQ(buffer, "absent");
    }
}

TEST(ScrambleProducer, MarkerTextThatDoesNotFitLeavesAnEmptyText) {
    char buffer[17];  // the LF lines need 25 bytes with their zero
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(SrvcScrambledMarkerText(buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    char exact[25];
    // The two lines take 9 and 15 bytes, so 24 are counted and the zero needs a 25th; a size of 24
    // is one too small.
    EXPECT_EQ(SrvcScrambledMarkerText(exact, sizeof(exact), nullptr), 24u);
    EXPECT_EQ(SrvcScrambledMarkerText(exact, 24, nullptr), 0u);
    EXPECT_EQ(SrvcScrambledMarkerText(nullptr, 64, nullptr), 0u);
}

}  // namespace

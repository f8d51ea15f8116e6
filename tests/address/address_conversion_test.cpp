// AuSrvcAuaddrToNsaddr and AuSrvcNsaddrToAuaddr: every branch of both conversions, checked
// byte for byte at the offsets of the two record layouts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/address/address_records.h"

namespace {

// Families whose parts cross as plain bytes, with no port name to parse. The tests set only
// addr1.family, so a conversion must choose its branch from that field and accept whatever the
// pattern left in addr2.
const WORD NetworkFamilies[] = {SRVC_AF_INET, SRVC_AF_IPX, SRVC_AF_APPLETALK};

// Offsets of the two layouts, spelled out here rather than taken from the declarations.
constexpr size_t AuaddrAddr1 = 2, AuaddrAddr2 = 28, NsaddrAddr1 = 2, NsaddrAddr2 = 18;

// An Auaddr part takes 26 bytes and an Nsaddr part 16, so the last 10 bytes of each source part
// (offsets 18 to 27 and 44 to 53) have no place in the result. The second part moves from offset
// 28 to offset 18.
TEST(AddressConversion, NetworkAuaddrGivesTheFirst16BytesOfEachPart) {
    for (WORD family : NetworkFamilies) {
        Auaddr source = Patterned<Auaddr>(0x11);
        source.addr1.family = family;
        // The 0xCC fill makes a byte that the conversion fails to write show up in the comparison.
        Nsaddr destination = Filled<Nsaddr>(0xCC);
        ASSERT_EQ(AuSrvcAuaddrToNsaddr(&source, &destination), SRVC_OK) << family;

        // The three copies cover all 34 bytes: 0 to 1 for the protocol, 2 to 17 and 18 to 33 for
        // the two parts.
        std::vector<BYTE> from = BytesOf(source), expected(34);
        std::copy_n(from.begin(), 2, expected.begin());
        std::copy_n(from.begin() + AuaddrAddr1, 16, expected.begin() + NsaddrAddr1);
        std::copy_n(from.begin() + AuaddrAddr2, 16, expected.begin() + NsaddrAddr2);
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(expected)) << "family " << family;
    }
}

TEST(AddressConversion, NetworkNsaddrLeavesTheReservedBytesZero) {
    for (WORD family : NetworkFamilies) {
        Nsaddr source = Patterned<Nsaddr>(0x23);
        source.addr1.family = family;
        Auaddr destination = Filled<Auaddr>(0xCC);
        ASSERT_EQ(AuSrvcNsaddrToAuaddr(&source, &destination), SRVC_OK) << family;

        // The vector starts out zero and the copies skip offsets 18 to 27 and 44 to 53, so the
        // comparison demands zeros there in place of the 0xCC fill.
        std::vector<BYTE> from = BytesOf(source), expected(54);
        std::copy_n(from.begin(), 2, expected.begin());
        std::copy_n(from.begin() + NsaddrAddr1, 16, expected.begin() + AuaddrAddr1);
        std::copy_n(from.begin() + NsaddrAddr2, 16, expected.begin() + AuaddrAddr2);
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(expected)) << "family " << family;
    }
}

TEST(AddressConversion, NetworkRoundTripKeepsAllButTheReservedBytes) {
    Auaddr original = Patterned<Auaddr>(0x35);  // reserved bytes non-zero
    original.addr1.family = SRVC_AF_INET;
    // Neither record is given a value first, so the final comparison relies on the conversions
    // writing every byte.
    Nsaddr middle;
    Auaddr back;
    ASSERT_EQ(AuSrvcAuaddrToNsaddr(&original, &middle), SRVC_OK);
    ASSERT_EQ(AuSrvcNsaddrToAuaddr(&middle, &back), SRVC_OK);

    std::vector<BYTE> expected = BytesOf(original);
    // The 10 bytes after the 16 that cross are lost on the way out and come back as zeros.
    std::fill_n(expected.begin() + AuaddrAddr1 + 16, 10, 0);
    std::fill_n(expected.begin() + AuaddrAddr2 + 16, 10, 0);
    EXPECT_EQ(Hex(BytesOf(back)), Hex(expected));
}

// The first four fields are set in the source Auaddr; the last three are the values expected in
// the Nsaddr's first part.
struct LocalPortCase {
    WORD family;
    WORD protocol;
    WORD port;
    const char* name;
    // The name's first run of decimal digits, kept to its low 8 bits; 0 when the name has no
    // digit.
    BYTE portNumber;
    // The low byte of port: 0x1234 gives 0x34.
    BYTE port8;
    // In the cases below, 270 gives 2, 262 and 273 give 1, and the other protocols give 0.
    WORD protocolKind;
};

// std::hex stays in force on a stream, so std::dec has to follow the family for the protocol and
// port to print in decimal.
std::ostream& operator<<(std::ostream& out, const LocalPortCase& c) {
    return out << "family " << std::hex << c.family << " protocol " << std::dec << c.protocol
               << " port " << c.port << " name \"" << c.name << "\"";
}

// Names stop at 13 characters because the Nsaddr name field has 14 bytes with the terminating
// zero. In the case with high bytes, a digit test that dropped the top bit would read 0xB3 and
// 0xB9 as '3' and '9', making 397 and so 141 instead of 7.
const LocalPortCase LocalPortCases[] = {
    {SRVC_AF_LPT, 270, 0x1234, "LPT_USB2:", 2, 0x34, 2},
    {SRVC_AF_LPT, 262, 0x0000, "LPT1:", 1, 0x00, 1},
    {SRVC_AF_LPT, 273, 0x01FF, "USB001", 1, 0xFF, 1},
    {SRVC_AF_LPT, 6, 0x0007, "LPT.USB12:", 12, 0x07, 0},
    {SRVC_AF_LPT, 0x8106, 0x0100, "USB300", 44, 0x00, 0},  // 300 mod 256; kind looks at all 16 bits
    {SRVC_AF_1394, 271, 0x0003, "QZGA1394_1", 114, 0x03, 0},  // 1394 mod 256
    {SRVC_AF_LPT, 0, 0x0000, "LPT:", 0, 0x00, 0},
    {SRVC_AF_LPT, 0, 0x0000, "", 0, 0x00, 0},
    {SRVC_AF_LPT, 0, 0x0000, "USB1A2", 1, 0x00, 0},           // only the first digit run
    {SRVC_AF_LPT, 0, 0x0000, "L\xB3\xB9\x37", 7, 0x00, 0},    // 0x37 is '7'; 0xB3 and 0xB9 aren't
    {SRVC_AF_LPT, 0, 0x0000, "L999999999999", 255, 0x00, 0},  // wraps in 32 bits, low 8 bits
    {SRVC_AF_LPT, 0, 0x0000, "LPT1234567890", 210, 0x00, 0},  // 13 characters: the longest
};

TEST(AddressConversion, LocalPortAuaddrBuildsTheNsaddrLocalForm) {
    for (const LocalPortCase& c : LocalPortCases) {
        Auaddr source = Patterned<Auaddr>(0x47);  // addr2 and the name's tail are junk
        source.protocol = c.protocol;
        source.addr1.family = c.family;
        source.addr1.port = c.port;
        PutName(source.addr1.portName, c.name);
        Nsaddr destination = Filled<Nsaddr>(0xCC);
        ASSERT_EQ(AuSrvcAuaddrToNsaddr(&source, &destination), SRVC_OK) << c;

        // Starting from zeros also checks that offsets 8 to 17 are cleared and that nothing after
        // the name's terminator is carried over.
        std::vector<BYTE> expected(34, 0);
        PutWord(expected, 0, c.protocol);
        // The result's family is LPT even when the source's is SRVC_AF_1394.
        PutWord(expected, 2, SRVC_AF_LPT);
        expected[4] = c.portNumber;
        expected[5] = c.port8;
        PutWord(expected, 6, c.protocolKind);
        PutWord(expected, 18, SRVC_AF_LPT);
        memcpy(&expected[20], c.name, strlen(c.name));
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(expected)) << c;
    }
}

TEST(AddressConversion, LocalPortNsaddrOfEveryLocalFamilyGivesTwoEqualLptParts) {
    const WORD families[] = {SRVC_AF_LPT, SRVC_AF_LPT_USB, SRVC_AF_LPT_DOT_USB, SRVC_AF_USB};
    // The last name has 13 characters, the most that the 14-byte field holds with its terminator.
    const char* names[] = {"LPT1:", "LPT_USB2:", "LPT.USB12:", "USB001", "", "1234567890123"};
    for (WORD family : families) {
        for (const char* name : names) {
            // portNumber, protocolKind, addr2.family and the name's tail are junk: not read.
            Nsaddr source = Patterned<Nsaddr>(0x59);
            source.protocol = 0x0111;
            source.addr1.family = family;
            // A value above 0x7F shows that the port byte is widened without its sign: the
            // expected word is 0x00F5, not 0xFFF5.
            source.addr1.port = 0xF5;
            PutName(source.addr2.portName, name);
            Auaddr destination = Filled<Auaddr>(0xCC);
            ASSERT_EQ(AuSrvcNsaddrToAuaddr(&source, &destination), SRVC_OK) << family << name;

            std::vector<BYTE> expected(54, 0);
            PutWord(expected, 0, 0x0111);
            // Both parts are built alike: family at +0, port at +2, name at +4, and zeros to the
            // end of the 26 bytes.
            for (size_t part : {AuaddrAddr1, AuaddrAddr2}) {
                PutWord(expected, part, SRVC_AF_LPT);
                PutWord(expected, part + 2, 0x00F5);
                memcpy(&expected[part + 4], name, strlen(name));
            }
            EXPECT_EQ(Hex(BytesOf(destination)), Hex(expected))
                << "family " << std::hex << family << " name " << name;
        }
    }
}

// The trip is lossy by design of the smaller record: the 1394 family becomes LPT, port 0xAB12
// keeps only 0x12, and the original addr2 is replaced by a copy of addr1.
TEST(AddressConversion, LocalPortRoundTripGivesAnLptRecordWithEqualParts) {
    Auaddr original = Patterned<Auaddr>(0x6B);
    original.protocol = 270;
    original.addr1.family = SRVC_AF_1394;
    original.addr1.port = 0xAB12;
    PutName(original.addr1.portName, "QZGA1394_2");
    Nsaddr middle;
    Auaddr back;
    ASSERT_EQ(AuSrvcAuaddrToNsaddr(&original, &middle), SRVC_OK);
    EXPECT_EQ(middle.addr1.family, SRVC_AF_LPT);
    ASSERT_EQ(AuSrvcNsaddrToAuaddr(&middle, &back), SRVC_OK);

    EXPECT_EQ(back.protocol, 270);
    EXPECT_EQ(back.addr1.family, SRVC_AF_LPT);
    EXPECT_EQ(back.addr1.port, 0x12);
    EXPECT_STREQ(back.addr1.portName, "QZGA1394_2");
    EXPECT_EQ(Hex(BytesOf(back.addr2)), Hex(BytesOf(back.addr1)));
}

// A failure leaves the whole destination zero, whatever it held before.
TEST(AddressConversion, UnsupportedFamiliesFailWithAnAllZeroDestination) {
    // The three USB-related families are refused here although the opposite direction accepts
    // them.
    const WORD auaddrFamilies[] = {
        0, 1, 4, 5, SRVC_AF_LPT_USB, SRVC_AF_LPT_DOT_USB, SRVC_AF_USB, 0x0702, 0xFFFF};
    for (WORD family : auaddrFamilies) {
        Auaddr source = Patterned<Auaddr>(0x7D);
        source.addr1.family = family;
        Nsaddr destination = Filled<Nsaddr>(0xCC);
        EXPECT_EQ(AuSrvcAuaddrToNsaddr(&source, &destination), SRVC_FAILED) << family;
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(std::vector<BYTE>(34, 0))) << family;
    }
    // SRVC_AF_1394 is valid only in an Auaddr source, so an Nsaddr that carries it is refused.
    const WORD nsaddrFamilies[] = {0, 1, SRVC_AF_1394, 0x0797, 0xFFFF};
    for (WORD family : nsaddrFamilies) {
        Nsaddr source = Patterned<Nsaddr>(0x8F);
        source.addr1.family = family;
        Auaddr destination = Filled<Auaddr>(0xCC);
        EXPECT_EQ(AuSrvcNsaddrToAuaddr(&source, &destination), SRVC_FAILED) << family;
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(std::vector<BYTE>(54, 0))) << family;
    }
}

// A name that cannot cross whole would name another port once cut: the conversion fails.
TEST(AddressConversion, NamesThatDoNotFitOrEndFailWithAnAllZeroDestination) {
    // The lengths sit on the limits: 13 is the most an Nsaddr name holds, 14 is one too many, and
    // 21 is the most the 22-byte Auaddr field holds with its terminator.
    const std::string fits(13, 'L'), tooLong(14, 'L'), longest(21, 'L');
    struct Case {
        std::string name;
        bool terminated;
        SrvcResult expected;
    } cases[] = {
        {fits, true, SRVC_OK},
        {tooLong, true, SRVC_FAILED},
        {longest, true, SRVC_FAILED},
        {std::string(22, 'L'), false, SRVC_FAILED},  // no NUL within the 22-byte field
    };
    for (const Case& c : cases) {
        Auaddr source = Filled<Auaddr>(0);
        source.addr1.family = SRVC_AF_LPT;
        if (c.terminated) {
            PutName(source.addr1.portName, c.name);
        } else {
            memcpy(source.addr1.portName, c.name.data(), sizeof(source.addr1.portName));
            memset(&source.addr2, '9', sizeof(source.addr2));  // what a reader would run into
        }
        Nsaddr destination = Filled<Nsaddr>(0xCC);
        EXPECT_EQ(AuSrvcAuaddrToNsaddr(&source, &destination), c.expected) << c.name;
        if (c.expected == SRVC_FAILED) {
            EXPECT_EQ(Hex(BytesOf(destination)), Hex(std::vector<BYTE>(34, 0))) << c.name;
        } else {
            EXPECT_EQ(std::string(destination.addr2.portName), c.name);
        }
    }

    // Every byte is '7', so the 14-byte name has no terminator, and as it ends the record, a
    // search for one must stop at the field's end. The family is then set to an accepted one,
    // leaving the name as the reason for the failure.
    Nsaddr unterminated = Filled<Nsaddr>('7');
    unterminated.addr1.family = SRVC_AF_USB;
    Auaddr destination = Filled<Auaddr>(0xCC);
    EXPECT_EQ(AuSrvcNsaddrToAuaddr(&unterminated, &destination), SRVC_FAILED);
    EXPECT_EQ(Hex(BytesOf(destination)), Hex(std::vector<BYTE>(54, 0)));
}

TEST(AddressConversion, NullPointersFailWithoutWriting) {
    Auaddr auaddr = Patterned<Auaddr>(1);
    auaddr.addr1.family = SRVC_AF_INET;
    Nsaddr nsaddr = Patterned<Nsaddr>(2);
    nsaddr.addr1.family = SRVC_AF_INET;
    // Each record serves both as source and as destination. Unlike the other failures, which zero
    // the destination, a null argument must leave the other record untouched.
    const std::vector<BYTE> auaddrBefore = BytesOf(auaddr), nsaddrBefore = BytesOf(nsaddr);

    EXPECT_EQ(AuSrvcAuaddrToNsaddr(nullptr, &nsaddr), SRVC_FAILED);
    EXPECT_EQ(AuSrvcAuaddrToNsaddr(&auaddr, nullptr), SRVC_FAILED);
    EXPECT_EQ(AuSrvcNsaddrToAuaddr(nullptr, &auaddr), SRVC_FAILED);
    EXPECT_EQ(AuSrvcNsaddrToAuaddr(&nsaddr, nullptr), SRVC_FAILED);
    EXPECT_EQ(BytesOf(auaddr), auaddrBefore);
    EXPECT_EQ(BytesOf(nsaddr), nsaddrBefore);
}

}  // namespace

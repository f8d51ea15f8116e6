// AuSrvcMakeAddrByService: every row of the service table, each made into a separate
// destination and in place, with failing rows leaving an exact copy of the source.
#include <gtest/gtest.h>

#include "tests/address/address_records.h"

namespace {

constexpr WORD Unchanged = 0xFFFF;  // protocol stays as in the source
constexpr size_t NoPort = 0;        // no port field is written

struct ServiceCase {
    WORD family;
    DWORD service;
    DWORD socketType;
    SrvcResult result;
    WORD protocol;      // on success, or Unchanged
    size_t portOffset;  // record offset of the port field written, or NoPort
    BYTE port[2];       // its bytes as they lie in memory
};

std::ostream& operator<<(std::ostream& out, const ServiceCase& c) {
    return out << "family 0x" << std::hex << c.family << std::dec << " service " << c.service
               << " socket type " << c.socketType;
}

constexpr WORD INET = SRVC_AF_INET, IPX = SRVC_AF_IPX;
constexpr SrvcResult OK = SRVC_OK, FAILED = SRVC_FAILED;

const ServiceCase ServiceCases[] = {
    // AF_INET: SNMP and traps over UDP only; the fixed port and port 0 over UDP or TCP.
    {INET, 1, 2, OK, 17, 4, {0x00, 0xA1}},
    {INET, 1, 1, FAILED, Unchanged, NoPort, {}},
    {INET, 1, 0, FAILED, Unchanged, NoPort, {}},
    {INET, 2, 2, OK, 17, 4, {0x00, 0xA2}},
    {INET, 2, 3, FAILED, Unchanged, NoPort, {}},
    {INET, 11, 2, OK, 17, 4, {0xB9, 0xB9}},
    {INET, 11, 1, OK, 6, 4, {0xB9, 0xB9}},
    {INET, 12, 2, OK, 17, 4, {0x00, 0x00}},
    {INET, 12, 1, OK, 6, 4, {0x00, 0x00}},
    {INET, 0, 2, FAILED, Unchanged, NoPort, {}},
    {INET, 3, 2, FAILED, Unchanged, NoPort, {}},
    {INET, 10, 1, FAILED, Unchanged, NoPort, {}},
    {INET, 13, 2, FAILED, Unchanged, NoPort, {}},
    {INET, 0xFFFF, 2, FAILED, Unchanged, NoPort, {}},
    // Only the low 16 bits of service and socket type count.
    {INET, 65537, 65538, OK, 17, 4, {0x00, 0xA1}},
    {INET, 0x1000B, 0x20001, OK, 6, 4, {0xB9, 0xB9}},
    {INET, 0x10000, 2, FAILED, Unchanged, NoPort, {}},
    {INET, 1, 0x10001, FAILED, Unchanged, NoPort, {}},
    // AF_IPX: every service over datagrams only, at the socket number.
    {IPX, 1, 2, OK, 1000, 14, {0x90, 0x0F}},
    {IPX, 2, 2, OK, 1000, 14, {0x90, 0x10}},
    {IPX, 11, 2, OK, 1000, 14, {0xB9, 0xB9}},
    {IPX, 12, 2, OK, 1000, 14, {0x00, 0x00}},
    {IPX, 65538, 65538, OK, 1000, 14, {0x90, 0x10}},
    {IPX, 1, 1, FAILED, Unchanged, NoPort, {}},
    {IPX, 2, 0, FAILED, Unchanged, NoPort, {}},
    {IPX, 11, 1, FAILED, Unchanged, NoPort, {}},
    {IPX, 12, 3, FAILED, Unchanged, NoPort, {}},
    {IPX, 0, 2, FAILED, Unchanged, NoPort, {}},
    {IPX, 13, 2, FAILED, Unchanged, NoPort, {}},
    // AppleTalk has no services.
    {SRVC_AF_APPLETALK, 1, 2, FAILED, Unchanged, NoPort, {}},
    {SRVC_AF_APPLETALK, 11, 1, FAILED, Unchanged, NoPort, {}},
    {SRVC_AF_APPLETALK, 12, 2, FAILED, Unchanged, NoPort, {}},
    // Local ports: whatever is asked, the port value becomes 0 and the protocol stays.
    {SRVC_AF_LPT, 0, 0, OK, Unchanged, 4, {0x00, 0x00}},
    {SRVC_AF_LPT, 7, 2, OK, Unchanged, 4, {0x00, 0x00}},
    {SRVC_AF_LPT, 1, 1, OK, Unchanged, 4, {0x00, 0x00}},
    {SRVC_AF_1394, 0xFFFFFFFF, 0xFFFFFFFF, OK, Unchanged, 4, {0x00, 0x00}},
    // Families without services, the Nsaddr-only ones among them.
    {SRVC_AF_LPT_USB, 1, 2, FAILED, Unchanged, NoPort, {}},
    {SRVC_AF_LPT_DOT_USB, 12, 2, FAILED, Unchanged, NoPort, {}},
    {SRVC_AF_USB, 11, 1, FAILED, Unchanged, NoPort, {}},
    {0, 1, 2, FAILED, Unchanged, NoPort, {}},
    {4, 1, 2, FAILED, Unchanged, NoPort, {}},  // the host's AF_IPX on Linux
};

Auaddr SourceOf(const ServiceCase& c) {
    Auaddr source = Patterned<Auaddr>(0x3B);  // host address, IPX numbers, addr2: all distinct
    source.addr1.family = c.family;
    if (c.family == SRVC_AF_LPT || c.family == SRVC_AF_1394) {
        PutName(source.addr1.portName, "LPT1:");
    }
    return source;
}

std::vector<BYTE> ExpectedOf(const ServiceCase& c, const Auaddr& source) {
    std::vector<BYTE> expected = BytesOf(source);
    if (c.protocol != Unchanged) {
        PutWord(expected, 0, c.protocol);
    }
    if (c.portOffset != NoPort) {
        expected[c.portOffset] = c.port[0];
        expected[c.portOffset + 1] = c.port[1];
    }
    return expected;
}

TEST(ServiceAddress, EveryRowIntoASeparateDestination) {
    for (const ServiceCase& c : ServiceCases) {
        const Auaddr source = SourceOf(c);
        Auaddr destination = Filled<Auaddr>(0xCC);
        EXPECT_EQ(AuSrvcMakeAddrByService(c.socketType, c.service, &source, &destination), c.result)
            << c;
        EXPECT_EQ(Hex(BytesOf(destination)), Hex(ExpectedOf(c, source))) << c;
        EXPECT_EQ(BytesOf(source), BytesOf(SourceOf(c))) << c << ": the source is read only";
    }
}

TEST(ServiceAddress, EveryRowInPlace) {
    for (const ServiceCase& c : ServiceCases) {
        const Auaddr original = SourceOf(c);
        Auaddr record = original;
        EXPECT_EQ(AuSrvcMakeAddrByService(c.socketType, c.service, &record, &record), c.result)
            << c;
        EXPECT_EQ(Hex(BytesOf(record)), Hex(ExpectedOf(c, original))) << c;
    }
}

TEST(ServiceAddress, NullPointersFailWithoutWriting) {
    Auaddr record = Patterned<Auaddr>(9);
    record.addr1.family = SRVC_AF_INET;
    const std::vector<BYTE> before = BytesOf(record);
    EXPECT_EQ(AuSrvcMakeAddrByService(2, 1, nullptr, &record), SRVC_FAILED);
    EXPECT_EQ(AuSrvcMakeAddrByService(2, 1, &record, nullptr), SRVC_FAILED);
    EXPECT_EQ(BytesOf(record), before);
}

}  // namespace

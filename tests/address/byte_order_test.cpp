// AuSrvcChgWordH2N, AuSrvcChgWordN2H, AuSrvcChgDWordH2N, AuSrvcChgDWordN2H.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "vkbcore.h"

namespace {

// Copies the value out in address order, so a comparison sees the stored bytes and doesn't depend
// on how the host reads them as a number.
template <typename Value>
std::vector<BYTE> MemoryBytes(Value value) {
    std::vector<BYTE> bytes(sizeof(value));
    memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Network order is big-endian in memory, on any host.
TEST(ByteOrder, HostToNetworkPutsTheMostSignificantByteFirst) {
    EXPECT_EQ(MemoryBytes(AuSrvcChgWordH2N(0x00A1)), (std::vector<BYTE>{0x00, 0xA1}));
    EXPECT_EQ(MemoryBytes(AuSrvcChgDWordH2N(0x01020304)),
              (std::vector<BYTE>{0x01, 0x02, 0x03, 0x04}));
}

// On this little-endian host: the bytes reversed, as the sockets' functions give them.
TEST(ByteOrder, ConversionsReverseTheBytesOnALittleEndianHost) {
    // On a little-endian host htons(1) is 0x0100; it stays 1 only where host and network order
    // agree, and there the swapped values below would not hold.
    if (htons(1) == 1) {
        GTEST_SKIP() << "big-endian host: the conversions change nothing";
    }
    // The argument is wider than the result so that rows can set high bits: 0xFFFF00A1 is cut to
    // 0x00A1, then swapped to 0xA100.
    struct WordCase {
        DWORD argument;
        WORD expected;
    } words[] = {{0x00A1, 0xA100},     {0xA100, 0x00A1},    {0xB9B9, 0xB9B9}, {0x900F, 0x0F90},
                 {0xFFFF00A1, 0xA100}, {0x00010000, 0x0000}};  // the low 16 bits count
    for (const WordCase& c : words) {
        EXPECT_EQ(AuSrvcChgWordH2N(c.argument), c.expected) << std::hex << c.argument;
        // Swapping is its own inverse, so one expected value serves both directions.
        EXPECT_EQ(AuSrvcChgWordN2H(c.argument), c.expected) << std::hex << c.argument;
    }
    const DWORD dwords[][2] = {
        {0x01020304, 0x04030201}, {0xC0000201, 0x010200C0}, {0x000000FF, 0xFF000000}, {0, 0}};
    for (const auto& c : dwords) {
        EXPECT_EQ(AuSrvcChgDWordH2N(c[0]), c[1]) << std::hex << c[0];
        EXPECT_EQ(AuSrvcChgDWordN2H(c[0]), c[1]) << std::hex << c[0];
        // The round trip must restore the argument: 0x000000FF becomes 0xFF000000 and then
        // 0x000000FF again.
        EXPECT_EQ(AuSrvcChgDWordN2H(AuSrvcChgDWordH2N(c[0])), c[0]);
    }
}

}  // namespace

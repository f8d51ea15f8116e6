// The public header from C: a record that C code built converts as the layout says.
#include <gtest/gtest.h>

#include "tests/address/address_records.h"

extern "C" SrvcResult CClientPrinterPortToNsaddr(Nsaddr* destination);

namespace {

TEST(CClient, BuildsAndConvertsARecord) {
    Nsaddr destination = Filled<Nsaddr>(0xCC);
    ASSERT_EQ(CClientPrinterPortToNsaddr(&destination), SRVC_OK);
    // clang-format off
    const std::vector<BYTE> expected = {
        0x0E, 0x01,                                      // protocol 270
        0x07, 0x97, 0x02, 0x34, 0x02, 0x00,              // LPT, port number 2, port 0x34, kind 2
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // reserved
        0x07, 0x97,                                      // LPT
        'L', 'P', 'T', '_', 'U', 'S', 'B', '2', ':', 0, 0, 0, 0, 0};
    // clang-format on
    EXPECT_EQ(Hex(BytesOf(destination)), Hex(expected));
}

}  // namespace

// AuSrvcGetAddrID: the family at offset 2 of a record of either form, supported or not.
#include <gtest/gtest.h>

#include "tests/address/address_records.h"

namespace {

TEST(AddressId, GivesTheFamilyOfEitherFormEvenWhenUnsupported) {
    const WORD families[] = {SRVC_AF_INET, SRVC_AF_IPX, SRVC_AF_LPT, SRVC_AF_1394,
                             SRVC_AF_USB,  0,           0x1234,      0xFFFF};
    for (WORD family : families) {
        Auaddr auaddr = Patterned<Auaddr>(3);
        auaddr.addr1.family = family;
        Nsaddr nsaddr = Patterned<Nsaddr>(5);
        nsaddr.addr1.family = family;
        EXPECT_EQ(AuSrvcGetAddrID(&auaddr), family);
        EXPECT_EQ(AuSrvcGetAddrID(&nsaddr), family);
    }
}

TEST(AddressId, ReadsTheLittleEndianWordAtOffsetTwoOfAnyBuffer) {
    // A record at an odd address, as a packed client structure may place it.
    BYTE buffer[1 + sizeof(Auaddr)] = {};
    buffer[1 + 2] = 0x07;
    buffer[1 + 3] = 0x97;
    EXPECT_EQ(AuSrvcGetAddrID(buffer + 1), 0x9707);
}

TEST(AddressId, NullGivesZero) {
    EXPECT_EQ(AuSrvcGetAddrID(nullptr), 0);
}

}  // namespace

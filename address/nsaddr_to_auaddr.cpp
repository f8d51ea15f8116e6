// AuSrvcNsaddrToAuaddr: the shorter address record to the library's own.
#include "address/address_forms.h"

namespace {

bool SrvcIsNsaddrLocalFamily(WORD family) {
    return family == SRVC_AF_LPT || family == SRVC_AF_LPT_USB || family == SRVC_AF_LPT_DOT_USB ||
           family == SRVC_AF_USB;
}

// The name travels unchanged (no name is made from the port number, no family from the
// name); both parts of the result are the same. `to` is all zero on entry and stays so when
// the name is not terminated within its field.
SrvcResult SrvcLocalPortToAuaddr(const Nsaddr& from, Auaddr& to) {
    static_assert(sizeof(from.addr2.portName) <= sizeof(to.addr1.portName),
                  "every Nsaddr port name fits an Auaddr");
    if (!SrvcCopyPortName(from.addr2.portName, to.addr1.portName)) {
        return SRVC_FAILED;
    }
    to.protocol = from.protocol;
    to.addr1.family = SRVC_AF_LPT;
    to.addr1.port = from.addr1.port;
    to.addr2 = to.addr1;
    return SRVC_OK;
}

}  // namespace

// The source is taken whole before the destination is cleared, so that a failing
// conversion leaves an all-zero destination whatever the caller passed.
SrvcResult SRVC_API AuSrvcNsaddrToAuaddr(const Nsaddr* source, Auaddr* destination) {
    if (source == nullptr || destination == nullptr) {
        return SRVC_FAILED;
    }
    Nsaddr from;
    memcpy(&from, source, sizeof(from));
    memset(destination, 0, sizeof(*destination));

    if (SrvcIsNetworkFamily(from.addr1.family)) {
        // The reserved tail of each destination part stays zero.
        destination->protocol = from.protocol;
        memcpy(&destination->addr1, &from.addr1, SRVC_SOCKET_ADDRESS_SIZE);
        memcpy(&destination->addr2, &from.addr2, SRVC_SOCKET_ADDRESS_SIZE);
        return SRVC_OK;
    }
    if (SrvcIsNsaddrLocalFamily(from.addr1.family)) {
        return SrvcLocalPortToAuaddr(from, *destination);
    }
    return SRVC_FAILED;
}

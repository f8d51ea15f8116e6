// AuSrvcAuaddrToNsaddr: the library's address record to the shorter one.
#include "address/address_forms.h"

namespace {

WORD SrvcProtocolKind(WORD protocol) {
    switch (protocol) {
        case 262:
        case 273:
            return 1;
        case 270:
            return 2;
        default:
            return 0;
    }
}

// Only addr1 of a local-port source counts; every local-port Nsaddr is of family LPT, also
// for an IEEE 1394 port. `to` is all zero on entry and stays so when the name cannot cross.
SrvcResult SrvcLocalPortToNsaddr(const Auaddr& from, Nsaddr& to) {
    std::optional<size_t> nameLength = SrvcCopyPortName(from.addr1.portName, to.addr2.portName);
    if (!nameLength) {
        return SRVC_FAILED;
    }
    to.protocol = from.protocol;
    to.addr1.family = SRVC_AF_LPT;
    to.addr1.portNumber = SrvcPortNumber(from.addr1.portName, *nameLength);
    to.addr1.port = static_cast<BYTE>(from.addr1.port & 0xFFu);
    to.addr1.protocolKind = SrvcProtocolKind(from.protocol);
    to.addr2.family = SRVC_AF_LPT;
    return SRVC_OK;
}

}  // namespace

// The source is copied before the destination is cleared, so that even a destination that
// overlaps the source receives the conversion of the source, or all zeros on failure.
SrvcResult SRVC_CALL AuSrvcAuaddrToNsaddr(const Auaddr* source, Nsaddr* destination) {
    if (source == nullptr || destination == nullptr) {
        return SRVC_FAILED;
    }
    Auaddr from;
    memcpy(&from, source, sizeof(from));
    memset(destination, 0, sizeof(*destination));

    if (SrvcIsNetworkFamily(from.addr1.family)) {
        SrvcCopyNetworkForm(from, *destination);
        return SRVC_OK;
    }
    if (from.addr1.family == SRVC_AF_LPT || from.addr1.family == SRVC_AF_1394) {
        return SrvcLocalPortToNsaddr(from, *destination);
    }
    return SRVC_FAILED;
}

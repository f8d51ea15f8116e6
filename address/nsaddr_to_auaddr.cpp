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

// The source is copied before the destination is cleared, so that even a destination that
// overlaps the source receives the conversion of the source, or all zeros on failure.
SrvcResult SRVC_CALL AuSrvcNsaddrToAuaddr(const Nsaddr* source, Auaddr* destination) {
    if (source == nullptr || destination == nullptr) {
        return SRVC_FAILED;
    }
    Nsaddr from;
    memcpy(&from, source, sizeof(from));
    memset(destination, 0, sizeof(*destination));

    if (SrvcIsNetworkFamily(from.addr1.family)) {
        SrvcCopyNetworkForm(from, *destination);
        return SRVC_OK;
    }
    if (SrvcIsNsaddrLocalFamily(from.addr1.family)) {
        return SrvcLocalPortToAuaddr(from, *destination);
    }
    return SRVC_FAILED;
}

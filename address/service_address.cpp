// AuSrvcMakeAddrByService: an address with the protocol and port of one of its services.
#include "address/address_forms.h"

namespace {

struct SrvcServicePorts {
    WORD service;
    WORD inetPort;
    bool inetStreamAllowed;  // else datagrams only
    WORD ipxSocket;          // IPX services are datagrams only
};

constexpr SrvcServicePorts ServiceTable[] = {
    {SRVC_SERVICE_SNMP, 161, false, 0x900F},
    {SRVC_SERVICE_SNMP_TRAP, 162, false, 0x9010},
    {SRVC_SERVICE_FIXED, 47545, true, 0xB9B9},
    {SRVC_SERVICE_ANY, 0, true, 0},
};

const SrvcServicePorts* SrvcFindService(WORD service) {
    for (const SrvcServicePorts& row : ServiceTable) {
        if (row.service == service) {
            return &row;
        }
    }
    return nullptr;
}

// Each maker decides before it writes: a refusal leaves the record as it was copied.

SrvcResult SrvcMakeInetService(const SrvcServicePorts* row, bool datagram, Auaddr& address) {
    if (row == nullptr || (!datagram && !row->inetStreamAllowed)) {
        return SRVC_FAILED;
    }
    address.protocol = datagram ? SRVC_IPPROTO_UDP : SRVC_IPPROTO_TCP;
    SrvcStoreNetworkWord(address.addr1, SRVC_INET_PORT_OFFSET, row->inetPort);
    return SRVC_OK;
}

SrvcResult SrvcMakeIpxService(const SrvcServicePorts* row, bool datagram, Auaddr& address) {
    if (row == nullptr || !datagram) {
        return SRVC_FAILED;
    }
    address.protocol = SRVC_NSPROTO_IPX;
    SrvcStoreNetworkWord(address.addr1, SRVC_IPX_SOCKET_OFFSET, row->ipxSocket);
    return SRVC_OK;
}

}  // namespace

// The destination starts as a copy of the source (they may be one record); a failure
// returns that copy unchanged.
SrvcResult SRVC_CALL AuSrvcMakeAddrByService(DWORD socketType, DWORD service, const Auaddr* source,
                                             Auaddr* destination) {
    if (source == nullptr || destination == nullptr) {
        return SRVC_FAILED;
    }
    memmove(destination, source, sizeof(*destination));
    const bool datagram = LOWORD(socketType) == SRVC_SOCK_DGRAM;
    switch (destination->addr1.family) {
        case SRVC_AF_INET:
            return SrvcMakeInetService(SrvcFindService(LOWORD(service)), datagram, *destination);
        case SRVC_AF_IPX:
            return SrvcMakeIpxService(SrvcFindService(LOWORD(service)), datagram, *destination);
        case SRVC_AF_LPT:
        case SRVC_AF_1394:
            // A local port has no services: any request gives the port with port value 0.
            destination->addr1.port = 0;
            return SRVC_OK;
        default:
            return SRVC_FAILED;  // AppleTalk and every other family have no services
    }
}

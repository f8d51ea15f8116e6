// The stand-in transport's local-address operation (ordinal 170).
//
// It answers for IPv4 only: for a record whose `protocol` is IPPROTO_TCP or IPPROTO_UDP it
// writes this host's primary IPv4 address into addr1's socket address (family AF_INET, port
// 0, the address in network byte order, the rest of the 16 bytes zero) and returns SRVC_OK;
// for any other protocol, or a host without such an address, it writes nothing and returns
// SRVC_FAILED. The primary address is the first IPv4 address, in the system's interface
// order, of an interface that is up and is not a loopback. The first argument and the value
// are not looked at. Stateless: any thread may call it at any time.
#include "xprt/local_address.h"

#include <string.h>

#include "xprt/primary_ipv4.h"

DWORD SRVC_CALL SrvcXprtGetLocalAddress(DWORD, UINT_PTR, void* record) {
    if (record == nullptr) {
        return SRVC_FAILED;
    }
    auto* address = static_cast<Auaddr*>(record);
    if (address->protocol != SRVC_IPPROTO_TCP && address->protocol != SRVC_IPPROTO_UDP) {
        return SRVC_FAILED;
    }
    uint32_t host = 0;
    if (!SrvcXprtPrimaryIpv4(&host)) {
        return SRVC_FAILED;
    }
    // The sockets layout with the record's own family code: family, port, address, zeros.
    BYTE socketAddress[16] = {};
    const WORD family = SRVC_AF_INET;
    memcpy(socketAddress, &family, sizeof(family));
    memcpy(socketAddress + 4, &host, sizeof(host));
    memcpy(&address->addr1, socketAddress, sizeof(socketAddress));
    return SRVC_OK;
}

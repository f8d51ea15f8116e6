// The stand-in transport's local-address operation (ordinal 170).
//
// It answers for IPv4 only: for a record whose `protocol` is IPPROTO_TCP or IPPROTO_UDP it
// writes this host's primary IPv4 address into addr1's socket address (family AF_INET, port
// 0, the address in network byte order, the rest of the 16 bytes zero) and returns SRVC_OK;
// for any other protocol, or a host without such an address, it writes nothing and returns
// SRVC_FAILED. The primary address is the first IPv4 address, in the system's interface
// order, of an interface that is up and is not a loopback. The first argument and the value
// are not looked at. Stateless: any thread may call it at any time.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include "vkbcore.h"

namespace {

bool SrvcXprtPrimaryIpv4(in_addr* address) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_in host;
        memcpy(&host, entry->ifa_addr, sizeof(host));
        *address = host.sin_addr;
        found = true;
    }
    freeifaddrs(interfaces);
    return found;
}

DWORD SRVC_CALL SrvcXprtGetLocalAddress(DWORD, UINT_PTR, void* record) {
    if (record == nullptr) {
        return SRVC_FAILED;
    }
    auto* address = static_cast<Auaddr*>(record);
    if (address->protocol != SRVC_IPPROTO_TCP && address->protocol != SRVC_IPPROTO_UDP) {
        return SRVC_FAILED;
    }
    in_addr host;
    if (!SrvcXprtPrimaryIpv4(&host)) {
        return SRVC_FAILED;
    }
    // The sockets layout with the record's own family code: family, port, address, zeros.
    BYTE socketAddress[16] = {};
    const WORD family = SRVC_AF_INET;
    memcpy(socketAddress, &family, sizeof(family));
    memcpy(socketAddress + 4, &host.s_addr, sizeof(host.s_addr));
    memcpy(&address->addr1, socketAddress, sizeof(socketAddress));
    return SRVC_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const VKB_ORDINAL_EXPORT VkbOrdinalExports[] = {
    {SRVC_XPRT_LOCAL_ADDRESS_ORDINAL,
     reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&SrvcXprtGetLocalAddress))},
    {0, nullptr},
};

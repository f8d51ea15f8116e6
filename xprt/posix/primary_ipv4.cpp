/*
 * Walks the getifaddrs list to its first match; on failure the caller's variable stays untouched.
 */
#include "xprt/primary_ipv4.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

bool SrvcXprtPrimaryIpv4(uint32_t* networkOrderAddress) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
        // An entry may carry no address, so the null test must precede sa_family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_in host;
        memcpy(&host, entry->ifa_addr, sizeof(host));
        *networkOrderAddress = host.sin_addr.s_addr;
        found = true;
    }
    // A match ends the loop through found, not a return, so the list is still freed.
    freeifaddrs(interfaces);
    return found;
}

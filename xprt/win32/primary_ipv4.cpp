// The platform's adapter list, in its own order: the first unicast IPv4 address of an
// adapter that is operationally up and is not a loopback.
#include "xprt/primary_ipv4.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on
#include <string.h>

#include <memory>
#include <new>

bool SrvcXprtPrimaryIpv4(uint32_t* networkOrderAddress) {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list's size can grow between the sizing call and the reading call (an adapter
    // comes up); a few rounds are enough, and the loop is bounded either way.
    ULONG size = 16 * 1024;
    std::unique_ptr<BYTE[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int round = 0; round < 4 && result == ERROR_BUFFER_OVERFLOW; ++round) {
        buffer.reset(new (std::nothrow) BYTE[size]);
        if (!buffer) {
            return false;
        }
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) {
        return false;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
            if (socketAddress == nullptr || socketAddress->sa_family != AF_INET) {
                continue;
            }
            sockaddr_in host;
            memcpy(&host, socketAddress, sizeof(host));
            *networkOrderAddress = host.sin_addr.s_addr;
            return true;
        }
    }
    return false;
}

// The host's primary IPv4 address: the first IPv4 address, in the system's interface order,
// of an interface that is up and is not a loopback. Each platform answers it from its own
// interface list (xprt/posix/, xprt/win32/).
#pragma once

#include <stdint.h>

// Stores the address in network byte order; false when the host has none or the list
// cannot be read.
bool SrvcXprtPrimaryIpv4(uint32_t* networkOrderAddress);

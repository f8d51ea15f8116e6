// What the address operations share: which families take which form, the socket-address
// part of a network record, and the port names of local-port records.
#pragma once

#include <stddef.h>
#include <string.h>

#include <optional>

#include "vkbcore.h"

// The socket address at the start of every network-form address part, in both records.
constexpr size_t SRVC_SOCKET_ADDRESS_SIZE = 16;
static_assert(SRVC_SOCKET_ADDRESS_SIZE == sizeof(NsaddrFirst) &&
              SRVC_SOCKET_ADDRESS_SIZE == sizeof(NsaddrSecond) &&
              SRVC_SOCKET_ADDRESS_SIZE < sizeof(AuaddrPart));

inline bool SrvcIsNetworkFamily(WORD family) {
    return family == SRVC_AF_INET || family == SRVC_AF_IPX || family == SRVC_AF_APPLETALK;
}

// The network form of a record in either direction: the protocol and the socket address of
// each part. Whatever else `to` holds (the reserved tail of an Auaddr's parts) is left as
// it is; the conversions have cleared it.
template <typename From, typename To>
void SrvcCopyNetworkForm(const From& from, To& to) {
    to.protocol = from.protocol;
    memcpy(&to.addr1, &from.addr1, SRVC_SOCKET_ADDRESS_SIZE);
    memcpy(&to.addr2, &from.addr2, SRVC_SOCKET_ADDRESS_SIZE);
}

// Part offsets of the ports that service addresses fill in, in network byte order.
constexpr size_t SRVC_INET_PORT_OFFSET = 2;
constexpr size_t SRVC_IPX_SOCKET_OFFSET = 12;

// Stores a 16-bit value in network byte order at a byte offset of an address part, whatever
// the host's byte order.
inline void SrvcStoreNetworkWord(AuaddrPart& part, size_t offset, WORD value) {
    WORD network = htons(value);
    memcpy(reinterpret_cast<BYTE*>(&part) + offset, &network, sizeof(network));
}

// The length of the port name in a name field, or nothing when the field holds no NUL: such
// a name cannot be read without running past its record.
template <size_t Size>
std::optional<size_t> SrvcPortNameLength(const CHAR (&field)[Size]) {
    const void* end = memchr(field, '\0', Size);
    if (end == nullptr) {
        return std::nullopt;
    }
    return static_cast<size_t>(static_cast<const CHAR*>(end) - field);
}

// Copies a port name with its NUL from one name field into another and gives its length.
// Nothing, with nothing written, when the source is not terminated within its field or the
// name does not fit the destination: cutting it would name another port.
template <size_t From, size_t To>
std::optional<size_t> SrvcCopyPortName(const CHAR (&from)[From], CHAR (&to)[To]) {
    std::optional<size_t> length = SrvcPortNameLength(from);
    if (!length || *length >= To) {
        return std::nullopt;
    }
    memcpy(to, from, *length + 1);
    return length;
}

// The port number of a port name of `length` characters: the first run of ASCII digits read
// as a decimal number in 32-bit arithmetic, low 8 bits; 0 for a name without digits.
BYTE SrvcPortNumber(const CHAR* name, size_t length);

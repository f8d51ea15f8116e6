// vkbctl addr show/to-ns/to-au/service/local: address records field by field, and the
// library's conversions, service addresses and local address.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <memory>
#include <optional>

#include "tools/json.h"
#include "tools/vkbctl.h"
#include "vkbcore.h"

namespace {

// Decodes, converts and builds binary address records for the verbs of the addr command.
// Registration binds the command line to one shared AddrArguments, and the verb that runs reads
// its input from there. Hex input passes through ParseHex and a check against the record's size
// before it is copied into a record; typed addresses become a zeroed record in AddressRecord. The
// decoders collect printable lines and a JSON object side by side, and Print picks one of the two.
// Conversions, service addresses and the local address come from the library, and its refusal is
// reported as VKBCTL_PROBLEM, whereas bad input is VKBCTL_USAGE.
struct AddrArguments {
    std::string hex;
    std::string service;
    std::string address;
    // Stays in force when PROTOCOL is left out, since the option is not required and the parser
    // then leaves the field alone.
    std::string protocol = "tcp";
    bool stream = false;
    bool json = false;
};

// Hex bytes, optionally "0x"-prefixed and separated by blanks, ':' or '-'.
bool ParseHex(const std::string& text, std::vector<BYTE>& bytes, std::string& error) {
    // Digits are gathered first and paired afterwards, so separators may stand anywhere, even
    // inside a byte: "1 23 4" gives 12 34. Nothing is appended to bytes until the whole text has
    // passed, so a failure leaves the caller's vector as it was.
    std::string digits;
    std::string_view rest = text;
    // The prefix counts only at the very start; after a leading blank the 'x' is refused as a
    // non-digit. "0x" alone, like an empty text, succeeds with no bytes, and the callers' size
    // checks have to turn that down.
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
    }
    for (char c : rest) {
        if (isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ' && c != '\t' && c != ':' && c != '-') {
            error = std::string("malformed hex: '") + c + "' is not a hex digit";
            return false;
        }
    }
    if (digits.size() % 2 != 0) {
        error = "malformed hex: an odd number of digits";
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        BYTE byte = 0;
        std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);  // digits, as seen
        bytes.push_back(byte);
    }
    return true;
}

// Two lower-case digits a byte without separators, a form that ParseHex reads back, so the output
// of one verb can be the HEX argument of another.
std::string Hex(const void* data, size_t size) {
    std::string out;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(digits, sizeof(digits), "%02x", static_cast<const BYTE*>(data)[i]);
        out += digits;
    }
    return out;
}

// The family is read low byte first, the others of a socket address's 16-bit values high byte
// first through Big16: bytes 02 00 are family 2, while bytes 00 a1 are port 161. Both work byte by
// byte, so the address needs no alignment.
WORD Little16(const BYTE* at) {
    return static_cast<WORD>(at[0] | (at[1] << 8));
}
WORD Big16(const BYTE* at) {
    return static_cast<WORD>((at[0] << 8) | at[1]);
}

// The result is a string literal, so callers may keep the pointer. FamilyLabel recognises a family
// without a name by comparing with the text "unknown", so the two must change together.
const char* FamilyName(WORD family) {
    switch (family) {
        case SRVC_AF_INET:
            return "AF_INET";
        case SRVC_AF_IPX:
            return "AF_IPX";
        case SRVC_AF_APPLETALK:
            return "AF_APPLETALK";
        case SRVC_AF_LPT:
            return "SRVC_AF_LPT";
        case SRVC_AF_1394:
            return "SRVC_AF_1394";
        case SRVC_AF_LPT_USB:
            return "SRVC_AF_LPT_USB";
        case SRVC_AF_LPT_DOT_USB:
            return "SRVC_AF_LPT_DOT_USB";
        case SRVC_AF_USB:
            return "SRVC_AF_USB";
    }
    return "unknown";
}

// The family for messages: its name, or its code when it has none.
std::string FamilyLabel(WORD family) {
    char code[32];
    snprintf(code, sizeof(code), "0x%04x (%s)", family, FamilyName(family));
    // Either pointer is copied into the returned string before code goes out of scope.
    return strcmp(FamilyName(family), "unknown") == 0 ? code : FamilyName(family);
}

// The leading blank belongs to the result, so that DecodeHead can append it straight to the
// number; a protocol without a name adds nothing and the number stands alone.
std::string ProtocolName(WORD protocol) {
    switch (protocol) {
        case SRVC_IPPROTO_TCP:
            return " (TCP)";
        case SRVC_IPPROTO_UDP:
            return " (UDP)";
        case SRVC_NSPROTO_IPX:
            return " (IPX)";
    }
    return "";
}

// A name field, up to its zero or its end.
std::string FieldText(const CHAR* field, size_t size) {
    // strnlen stops at the field's size, because a name that fills its field has no terminating
    // zero.
    return std::string(field, strnlen(field, size));
}

// One part as text and as JSON members. A network part is a 16-byte socket address.
struct Part {
    std::string text;
    JsonObject json;
};

// Reads 16 bytes at the given place, whose layout depends on the family in bytes 0 and 1. AF_INET
// has the port in bytes 2 and 3 and the host in 4 to 7; AF_IPX has the network in 2 to 5, the node
// in 6 to 11 and the socket in 12 and 13; AF_APPLETALK has the net in 2 and 3, then one byte each
// of node and socket. AddressRecord writes the first two layouts by the same offsets.
Part SocketAddress(const BYTE* at) {
    Part part;
    WORD family = Little16(at);
    char text[128];
    part.json.AddText("family", FamilyName(family)).AddNumber("familyCode", family);
    if (family == SRVC_AF_INET) {
        char host[16];
        snprintf(host, sizeof(host), "%u.%u.%u.%u", at[4], at[5], at[6], at[7]);
        snprintf(text, sizeof(text), "AF_INET %s port %u", host, Big16(at + 2));
        part.json.AddText("host", host).AddNumber("port", Big16(at + 2));
    } else if (family == SRVC_AF_IPX) {
        std::string network = Hex(at + 2, 4);
        // Six pairs of digits, five colons and the zero make 18.
        char node[18];
        snprintf(node, sizeof(node), "%02x:%02x:%02x:%02x:%02x:%02x", at[6], at[7], at[8], at[9],
                 at[10], at[11]);
        snprintf(text, sizeof(text), "AF_IPX network %s node %s socket 0x%04x", network.c_str(),
                 node, Big16(at + 12));
        part.json.AddText("network", network)
            .AddText("node", node)
            .AddNumber("socket", Big16(at + 12));
    } else if (family == SRVC_AF_APPLETALK) {
        snprintf(text, sizeof(text), "AF_APPLETALK net %u node %u socket %u", Big16(at + 2), at[4],
                 at[5]);
        part.json.AddNumber("net", Big16(at + 2))
            .AddNumber("node", at[4])
            .AddNumber("socket", at[5]);
    } else {
        // A family without a layout here is shown as raw bytes, so nothing of the part is lost.
        // This is the longest of the texts: 32 digits and the longest family name still fit well
        // within the 128 characters.
        snprintf(text, sizeof(text), "family 0x%04x (%s) bytes %s", family, FamilyName(family),
                 Hex(at, 16).c_str());
        part.json.AddText("bytes", Hex(at, 16));
    }
    part.text = text;
    return part;
}

// Reads the part through its typed fields, so the port is taken in the machine's own byte order
// and not through Big16 as a network port is.
Part AuaddrLocalPart(const AuaddrPart& source) {
    Part part;
    const std::string name = FieldText(source.portName, sizeof(source.portName));
    part.text = std::string(FamilyName(source.family)) + " port " + std::to_string(source.port) +
                " name " + name;
    part.json.AddText("family", FamilyName(source.family))
        .AddNumber("familyCode", source.family)
        .AddNumber("port", source.port)
        .AddText("portName", name);
    return part;
}

// The record's lines and its JSON object.
struct Decoded {
    // Printed in the order of insertion; a vector of pairs keeps that order, which a map would
    // not.
    std::vector<std::pair<std::string, std::string>> lines;
    JsonObject json;
};

// The lines and members that both records begin with.
Decoded DecodeHead(const char* name, size_t size, WORD protocol) {
    Decoded d;
    d.lines.push_back({"record", std::string(name) + " (" + std::to_string(size) + " bytes)"});
    d.lines.push_back({"protocol", std::to_string(protocol) + ProtocolName(protocol)});
    d.json.AddText("record", name).AddNumber("protocol", protocol);
    return d;
}

Decoded DecodeAuaddr(const Auaddr& record) {
    Decoded d = DecodeHead("Auaddr", sizeof(record), record.protocol);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    // A local port's parts are port records; every other family's are socket addresses.
    const bool local = record.addr1.family == SRVC_AF_LPT || record.addr1.family == SRVC_AF_1394;
    const AuaddrPart* parts[] = {&record.addr1, &record.addr2};
    const size_t offsets[] = {offsetof(Auaddr, addr1), offsetof(Auaddr, addr2)};
    // The family of addr1 alone decides how both parts are read, whatever family addr2 carries.
    // For a network address the same bytes that the struct declares as a port record are read
    // again as a socket address, by their offset in the record.
    for (int i = 0; i < 2; ++i) {
        Part part = local ? AuaddrLocalPart(*parts[i]) : SocketAddress(bytes + offsets[i]);
        d.lines.push_back({i == 0 ? "addr1" : "addr2", part.text});
        d.json.Add(i == 0 ? "addr1" : "addr2", part.json.Text());
    }
    return d;
}

Decoded DecodeNsaddr(const Nsaddr& record) {
    Decoded d = DecodeHead("Nsaddr", sizeof(record), record.protocol);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    const WORD family = record.addr1.family;
    // A local port's Nsaddr is a port record and a name; every other family's, two socket
    // addresses.
    const bool local = family == SRVC_AF_LPT || family == SRVC_AF_LPT_USB ||
                       family == SRVC_AF_LPT_DOT_USB || family == SRVC_AF_USB;
    // The local families differ from those of DecodeAuaddr: the USB ones count here, and
    // SRVC_AF_1394 does not. An Nsaddr of family SRVC_AF_1394 therefore goes to SocketAddress,
    // which shows its parts as raw bytes.
    if (!local) {
        Part first = SocketAddress(bytes + offsetof(Nsaddr, addr1));
        Part second = SocketAddress(bytes + offsetof(Nsaddr, addr2));
        d.lines.push_back({"addr1", first.text});
        d.lines.push_back({"addr2", second.text});
        d.json.Add("addr1", first.json.Text()).Add("addr2", second.json.Text());
        return d;
    }
    const std::string name = FieldText(record.addr2.portName, sizeof(record.addr2.portName));
    d.lines.push_back({"addr1", std::string(FamilyName(family)) + " portNumber " +
                                    std::to_string(record.addr1.portNumber) + " port " +
                                    std::to_string(record.addr1.port) + " protocolKind " +
                                    std::to_string(record.addr1.protocolKind)});
    d.lines.push_back({"addr2", std::string(FamilyName(record.addr2.family)) + " name " + name});
    d.json
        .Add("addr1", JsonObject()
                          .AddText("family", FamilyName(family))
                          .AddNumber("familyCode", family)
                          .AddNumber("portNumber", record.addr1.portNumber)
                          .AddNumber("port", record.addr1.port)
                          .AddNumber("protocolKind", record.addr1.protocolKind)
                          .Text())
        .Add("addr2", JsonObject()
                          .AddText("family", FamilyName(record.addr2.family))
                          .AddNumber("familyCode", record.addr2.family)
                          .AddText("portName", name)
                          .Text());
    return d;
}

// Returns VKBCTL_OK on both ways out, so that a verb can end with its result. Lines that a verb
// adds after decoding, such as "hex", are in the text form only, because they are not put into the
// JSON object.
int Print(const Decoded& d, bool json) {
    if (json) {
        printf("%s\n", d.json.Text().c_str());
        return VKBCTL_OK;
    }
    for (const auto& [field, text] : d.lines) {
        printf("%-9s %s\n", field.c_str(), text.c_str());
    }
    return VKBCTL_OK;
}

// The bytes of a hex argument; nothing, after a usage message, when it is malformed.
std::optional<std::vector<BYTE>> HexArgument(const std::string& hex, int& status) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!ParseHex(hex, bytes, error)) {
        status = VkbctlFail(VKBCTL_USAGE, error);
        return std::nullopt;
    }
    return bytes;
}

// The record that bytes of exactly its size hold.
template <typename Record>
Record RecordOf(const std::vector<BYTE>& bytes) {
    // Copied rather than cast, since the vector's bytes need not be aligned for a Record and hold
    // no object of that type. The caller must have checked the size: sizeof(Record) bytes are read
    // whatever the vector holds.
    Record record;
    memcpy(&record, bytes.data(), sizeof(Record));
    return record;
}

// The record that the hex argument holds, which must be of the record's size.
template <typename Record>
bool RecordFromHex(const std::string& hex, Record& record, int& status) {
    std::optional<std::vector<BYTE>> bytes = HexArgument(hex, status);
    if (!bytes) {
        return false;
    }
    if (bytes->size() != sizeof(Record)) {
        status = VkbctlFail(VKBCTL_USAGE, "expected " + std::to_string(sizeof(Record)) +
                                              " bytes, got " + std::to_string(bytes->size()));
        return false;
    }
    record = RecordOf<Record>(*bytes);
    return true;
}

// Either record, told apart by its size.
int Show(const AddrArguments& a) {
    int status = VKBCTL_OK;
    std::optional<std::vector<BYTE>> bytes = HexArgument(a.hex, status);
    if (!bytes) {
        return status;
    }
    // Telling the records apart this way needs their sizes to differ; were they equal, every input
    // would be decoded as an Auaddr.
    if (bytes->size() == sizeof(Auaddr)) {
        return Print(DecodeAuaddr(RecordOf<Auaddr>(*bytes)), a.json);
    }
    if (bytes->size() == sizeof(Nsaddr)) {
        return Print(DecodeNsaddr(RecordOf<Nsaddr>(*bytes)), a.json);
    }
    return VkbctlFail(VKBCTL_USAGE, "expected " + std::to_string(sizeof(Auaddr)) +
                                        " bytes (an Auaddr) or " + std::to_string(sizeof(Nsaddr)) +
                                        " (an Nsaddr), got " + std::to_string(bytes->size()));
}

// A conversion of the library from one record to the other, printed as hex.
template <typename From, typename To>
int Convert(const std::string& hex, SrvcResult(SRVC_CALL* convert)(const From*, To*),
            const char* toName) {
    int status = VKBCTL_OK;
    From source;
    To destination;
    if (!RecordFromHex(hex, source, status)) {
        return status;
    }
    // The destination is read only after SRVC_OK. A refusal names the family of the source, which
    // both record types keep in addr1.
    if (convert(&source, &destination) != SRVC_OK) {
        return VkbctlFail(VKBCTL_PROBLEM, std::string("no ") + toName + " for family " +
                                              FamilyLabel(source.addr1.family));
    }
    printf("%s\n", Hex(&destination, sizeof(destination)).c_str());
    return VKBCTL_OK;
}

int ToNs(const AddrArguments& a) {
    return Convert(a.hex, AuSrvcAuaddrToNsaddr, "Nsaddr");
}

int ToAu(const AddrArguments& a) {
    return Convert(a.hex, AuSrvcNsaddrToAuaddr, "Auaddr");
}

struct ServiceName {
    const char* name;
    DWORD number;
};
// Service searches this table and also lists its names in the message for an unknown service, so a
// new entry reaches both. The help text in VkbctlAddAddrCommands spells the names out and must be
// changed by hand.
constexpr ServiceName kServices[] = {
    {"snmp", SRVC_SERVICE_SNMP},
    {"snmp-trap", SRVC_SERVICE_SNMP_TRAP},
    {"fixed", SRVC_SERVICE_FIXED},
    {"any", SRVC_SERVICE_ANY},
};

// An IPv4 address (a.b.c.d) or an IPX address (8 hex digits of network ':' 12 of node, the
// node's bytes optionally separated by ':').
bool AddressRecord(const std::string& text, Auaddr& record) {
    // Clears everything that the text does not give, such as the protocol, the port or socket and
    // the whole of addr2. On failure the caller is left with this zeroed record.
    memset(&record, 0, sizeof(record));
    BYTE* part = reinterpret_cast<BYTE*>(&record) + offsetof(Auaddr, addr1);
    unsigned octets[4];
    char tail;
    if (sscanf(text.c_str(), "%u.%u.%u.%u%c", &octets[0], &octets[1], &octets[2], &octets[3],
               &tail) == 4 &&
        octets[0] < 256 && octets[1] < 256 && octets[2] < 256 && octets[3] < 256 &&
        isdigit(static_cast<unsigned char>(text[0]))) {
        record.addr1.family = SRVC_AF_INET;
        for (int i = 0; i < 4; ++i) {
            part[4 + i] = static_cast<BYTE>(octets[i]);
        }
        return true;
    }
    size_t colon = text.find(':');
    std::vector<BYTE> network;
    std::vector<BYTE> node;
    std::string error;
    // The first colon must be at index 8, which also rejects a text without one, since find then
    // gives npos. Later colons belong to the node: "0000000a:00:11:22:33:44:55" splits into
    // 0000000a and six bytes. The byte counts are still needed, because ParseHex drops separators
    // and a prefix: "12-34-56" is eight characters but only three bytes.
    if (colon != 8 || !ParseHex(text.substr(0, colon), network, error) ||
        !ParseHex(text.substr(colon + 1), node, error) || network.size() != 4 || node.size() != 6) {
        return false;
    }
    record.addr1.family = SRVC_AF_IPX;
    memcpy(part + 2, network.data(), 4);
    memcpy(part + 6, node.data(), 6);
    return true;
}

int Service(const AddrArguments& a) {
    DWORD service = 0;
    bool known = false;
    for (const ServiceName& each : kServices) {
        if (a.service == each.name) {
            service = each.number;
            known = true;
        }
    }
    char* end = nullptr;
    unsigned long number = strtoul(a.service.c_str(), &end, 10);
    // strtoul has run even for a known name, but its result counts only when no name matched. The
    // first character must be a digit because strtoul would accept a blank or a sign, as in "-1".
    // The end test refuses "161x" and also "0x10", where base 10 stops at the 'x'. The limit
    // refuses 70000, and also a number too long for strtoul, which then returns its largest value.
    if (!known && !a.service.empty() && isdigit(static_cast<unsigned char>(a.service[0])) &&
        *end == '\0' && number <= 0xFFFF) {
        service = static_cast<DWORD>(number);
        known = true;
    }
    if (!known) {
        std::string names;
        for (const ServiceName& each : kServices) {
            names += std::string(names.empty() ? "" : ", ") + each.name;
        }
        return VkbctlFail(VKBCTL_USAGE,
                          "unknown service " + a.service + " (one of " + names + ", or a number)");
    }
    Auaddr source;
    if (!AddressRecord(a.address, source)) {
        return VkbctlFail(VKBCTL_USAGE,
                          "not an IPv4 address (a.b.c.d) nor an IPX address "
                          "(NNNNNNNN:XXXXXXXXXXXX): " +
                              a.address);
    }
    Auaddr destination;
    const DWORD socketType = a.stream ? SRVC_SOCK_STREAM : SRVC_SOCK_DGRAM;
    // The source supplies the family and the host or node, and the library fills the destination
    // from it for the service and socket type. The destination is decoded only after SRVC_OK.
    if (AuSrvcMakeAddrByService(socketType, service, &source, &destination) != SRVC_OK) {
        return VkbctlFail(VKBCTL_PROBLEM, "the library has no " +
                                              std::string(a.stream ? "stream" : "datagram") +
                                              " address of service " + a.service + " for " +
                                              FamilyLabel(source.addr1.family));
    }
    Decoded d = DecodeAuaddr(destination);
    // The whole record in hex, so that it can be passed on to show or to-ns.
    d.lines.push_back({"hex", Hex(&destination, sizeof(destination))});
    return Print(d, false);
}

int Local(const AddrArguments& a) {
    // Anything but "udp" counts as TCP here; the option's check has already limited the text to
    // the two names.
    const DWORD protocol = a.protocol == "udp" ? SRVC_IPPROTO_UDP : SRVC_IPPROTO_TCP;
    Auaddr record;
    // Needed for the test below: a protocol still zero after a failed call tells that the library
    // never reached its transport, which leftover bytes would hide.
    memset(&record, 0, sizeof(record));
    DWORD result = AuSrvcGetLocalAddress(protocol, 0, &record);
    if (result != SRVC_OK && record.protocol == 0) {
        // The library writes the protocol only once it has its transport.
        return VkbctlFail(VKBCTL_PROBLEM, "the library found no transport module beside itself");
    }
    // A failure that reaches this point had the protocol filled in, so the transport was there and
    // the result code is worth showing.
    if (result != SRVC_OK) {
        char code[16];
        snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(result));
        return VkbctlFail(VKBCTL_PROBLEM,
                          std::string("the transport gave no local address (result ") + code + ")");
    }
    Decoded d = DecodeAuaddr(record);
    d.lines.push_back({"hex", Hex(&record, sizeof(record))});
    return Print(d, false);
}

}  // namespace

void VkbctlAddAddrCommands(CLI::App& app) {
    CLI::App* addr = app.add_subcommand("addr", "Show and build address records");
    // Exactly one verb must be given, which is why all of them can share one AddrArguments: show,
    // to-ns and to-au bind the same hex field, and only the chosen verb fills it.
    addr->require_subcommand(1);
    // The options below keep references to these fields and write to them during parsing, after
    // this function has returned, so the object cannot be a local variable. Each verb is handed
    // the shared pointer together with its function.
    auto a = std::make_shared<AddrArguments>();
    // Taken from sizeof, so the sizes in the help agree with those that Show and RecordFromHex
    // demand.
    const std::string auaddrBytes = std::to_string(sizeof(Auaddr)) + " bytes";
    const std::string nsaddrBytes = std::to_string(sizeof(Nsaddr)) + " bytes";
    const std::string showDescription = "Decode an Auaddr (" + auaddrBytes + ") or an Nsaddr (" +
                                        nsaddrBytes + ") given as hex bytes, field by field";
    CLI::App* show = VkbctlAddVerb(*addr, "show", showDescription.c_str(), a, Show);
    show->add_option("HEX", a->hex, "The record's bytes in hex (blanks, ':' and '-' allowed)")
        ->required();
    // Only show offers this flag; service and local pass false to Print themselves.
    show->add_flag("--json", a->json, "Print a JSON object");

    CLI::App* toNs = VkbctlAddVerb(
        *addr, "to-ns", "Convert an Auaddr to an Nsaddr through the library; prints hex", a, ToNs);
    toNs->add_option("HEX", a->hex, "The Auaddr's " + auaddrBytes + " in hex")->required();
    CLI::App* toAu = VkbctlAddVerb(
        *addr, "to-au", "Convert an Nsaddr to an Auaddr through the library; prints hex", a, ToAu);
    toAu->add_option("HEX", a->hex, "The Nsaddr's " + nsaddrBytes + " in hex")->required();

    CLI::App* service = VkbctlAddVerb(
        *addr, "service",
        "Build the address of a printer's SERVICE (snmp: UDP 161, IPX socket 0x900F; snmp-trap: "
        "UDP 162, IPX 0x9010; fixed: port or socket 47545; any: port 0) at ADDRESS",
        a, Service);
    service->add_option("SERVICE", a->service, "snmp, snmp-trap, fixed, any, or a service number")
        ->required();
    service
        ->add_option("ADDRESS", a->address,
                     "IPv4 address a.b.c.d, or IPX address NNNNNNNN:XXXXXXXXXXXX")
        ->required();
    service->add_flag("--stream", a->stream, "Ask for a stream (TCP) instead of datagrams");

    CLI::App* local = VkbctlAddVerb(*addr, "local",
                                    "Show this host's address as the transport gives it", a, Local);
    // The check compares case as well, so "UDP" is refused during parsing and does not slip
    // through to Local, which would treat it as TCP.
    local->add_option("PROTOCOL", a->protocol, "tcp (the default) or udp")
        ->check(CLI::IsMember({"tcp", "udp"}));
}

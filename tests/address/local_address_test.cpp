// AuSrvcGetLocalAddress: the call passed on to the transport module beside the library.
//
// The library looks for the transport in its own directory, so these tests copy the library
// into a temporary directory, with or without a transport double beside it, and load that
// copy; the shipped transport is tested through the library the tests link, which lies
// beside it in the build.
#include <gtest/gtest.h>
#include <stdlib.h>
#if defined(_WIN32)
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

#include <filesystem>
#include <set>
#include <thread>

#include "support/loaded_module.h"
#include "support/temp_dir.h"
#include "tests/address/address_records.h"
#include "tests/address/xprt_double/xprt_double.h"

namespace {

namespace fs = std::filesystem;

using GetLocalAddressProc = DWORD(SRVC_CALL*)(DWORD, UINT_PTR, Auaddr*);

// A copy of the library in a directory of its own, beside the given transport (or none).
class LibraryCopy {
  public:
    explicit LibraryCopy(const char* transport) {
        std::string made = MakeTempDirectory("vkbaddress.");
        if (made.empty()) {
            ADD_FAILURE() << "no temporary directory";
            return;
        }
        directory_ = made;
        fs::path library = directory_ / fs::path(VKB_CORE_LIBRARY).filename();
        fs::copy_file(VKB_CORE_LIBRARY, library);
        if (transport != nullptr) {
            fs::copy_file(transport, TransportPath());
        }
        module_ = LoadLibraryA(library.string().c_str());
        getLocalAddress_ = reinterpret_cast<GetLocalAddressProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "AuSrvcGetLocalAddress")));
        EXPECT_NE(getLocalAddress_, nullptr);
    }
    ~LibraryCopy() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        // The library keeps the transport it loaded even once it is unloaded itself, and the
        // platform does not remove the file of a loaded module: what is left stays.
        std::error_code ignored;
        if (!directory_.empty()) {
            fs::remove_all(directory_, ignored);
        }
    }
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    DWORD GetLocalAddress(DWORD protocol, UINT_PTR value, Auaddr* record) const {
        return getLocalAddress_(protocol, value, record);
    }

    fs::path TransportPath() const { return directory_ / VKB_MODULE_FILE_NAME("vkbxprt"); }

    // What the double beside the copy has seen. Loading it here gives the module the library
    // holds if it holds one; a module loaded afresh would have seen nothing.
    XprtDoubleCalls DoubleSeen() const {
        XprtDoubleCalls calls{};
        HMODULE transport = LoadLibraryA(TransportPath().string().c_str());
        EXPECT_NE(transport, nullptr);
        auto seen = reinterpret_cast<XprtDoubleSeenProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(transport, XPRT_DOUBLE_CALLS_NAME)));
        EXPECT_NE(seen, nullptr);
        if (seen != nullptr) {
            seen(&calls);
        }
        FreeLibrary(transport);
        return calls;
    }

  private:
    fs::path directory_;
    HMODULE module_ = nullptr;
    GetLocalAddressProc getLocalAddress_ = nullptr;
};

// A value that fills the whole argument, so that a cut on the way would show.
const UINT_PTR TransportValue = static_cast<UINT_PTR>(0x1234567890ABCDEFull);

TEST(LocalAddress, PassesZeroTheValueAndTheRecordAndReturnsTheTransportsResult) {
    LibraryCopy copy(VKB_XPRT_DOUBLE);
    Auaddr record = Patterned<Auaddr>(0x21);
    const std::vector<BYTE> before = BytesOf(record);

    EXPECT_EQ(copy.GetLocalAddress(0xABCD0006, TransportValue, &record),
              XprtDoubleResult(TransportValue));
    XprtDoubleCalls seen = copy.DoubleSeen();
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.reserved, 0u);
    EXPECT_EQ(seen.value, TransportValue);
    EXPECT_EQ(seen.record, &record);
    EXPECT_EQ(seen.protocol, 6) << "the protocol is stored before the call";

    std::vector<BYTE> expected = before;  // only the protocol written
    PutWord(expected, 0, 6);
    EXPECT_EQ(Hex(BytesOf(record)), Hex(expected));
}

TEST(LocalAddress, KeepsTheTransportLoadedAcrossCalls) {
    LibraryCopy copy(VKB_XPRT_DOUBLE);
    Auaddr record{};
    EXPECT_EQ(copy.GetLocalAddress(17, 1, &record), XprtDoubleResult(1));
    EXPECT_EQ(copy.GetLocalAddress(1000, 2, &record), XprtDoubleResult(2));
    XprtDoubleCalls seen = copy.DoubleSeen();
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(seen.value, 2u);
    EXPECT_EQ(seen.protocol, 1000);
}

TEST(LocalAddress, FirstCallsFromManyThreadsAllReachTheTransport) {
    LibraryCopy copy(VKB_XPRT_DOUBLE);
    constexpr int Threads = 8;
    Auaddr records[Threads] = {};
    DWORD results[Threads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            results[i] = copy.GetLocalAddress(6, static_cast<UINT_PTR>(100 + i), &records[i]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(results[i], XprtDoubleResult(static_cast<UINT_PTR>(100 + i))) << i;
        EXPECT_EQ(records[i].protocol, 6) << i;
    }
    EXPECT_EQ(copy.DoubleSeen().count, static_cast<DWORD>(Threads));
}

TEST(LocalAddress, NullRecordFailsWithoutCallingTheTransport) {
    LibraryCopy copy(VKB_XPRT_DOUBLE);
    EXPECT_EQ(copy.GetLocalAddress(6, TransportValue, nullptr), SRVC_FAILED);
    EXPECT_EQ(copy.DoubleSeen().count, 0u);
}

TEST(LocalAddress, MissingTransportOrOperationFailsWithoutTouchingTheRecord) {
    for (const char* transport : {static_cast<const char*>(nullptr), VKB_XPRT_WITHOUT_OPERATION}) {
        LibraryCopy copy(transport);
        Auaddr record = Patterned<Auaddr>(0x43);
        const std::vector<BYTE> before = BytesOf(record);
        EXPECT_EQ(copy.GetLocalAddress(6, TransportValue, &record), SRVC_FAILED);
        EXPECT_EQ(copy.GetLocalAddress(6, TransportValue, &record), SRVC_FAILED);
        EXPECT_EQ(Hex(BytesOf(record)), Hex(before))
            << (transport != nullptr ? transport : "no transport");
    }
}

// This host's IPv4 addresses on interfaces that are up and not loopbacks, in network order.
#if defined(_WIN32)
// Asked through the address table and each interface's entry, not through the adapter list
// that the transport reads.
std::set<DWORD> HostAddresses() {
    std::set<DWORD> addresses;
    ULONG size = 0;
    if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) {
        return addresses;
    }
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR) {
        return addresses;
    }
    for (DWORD index = 0; index < table->dwNumEntries; ++index) {
        MIB_IFROW row = {};
        row.dwIndex = table->table[index].dwIndex;
        if (GetIfEntry(&row) == NO_ERROR && row.dwType != IF_TYPE_SOFTWARE_LOOPBACK &&
            (row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL ||
             row.dwOperStatus == IF_OPER_STATUS_CONNECTED)) {
            addresses.insert(table->table[index].dwAddr);
        }
    }
    return addresses;
}
using HostAddress = DWORD;
#else
using HostAddress = in_addr_t;
std::set<in_addr_t> HostAddresses() {
    std::set<in_addr_t> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0) {
            sockaddr_in host;
            memcpy(&host, entry->ifa_addr, sizeof(host));
            addresses.insert(host.sin_addr.s_addr);
        }
    }
    freeifaddrs(interfaces);
    return addresses;
}
#endif

TEST(LocalAddress, ShippedTransportGivesThisHostsIpv4AddressForTcpAndUdp) {
    const std::set<HostAddress> addresses = HostAddresses();
    for (WORD protocol : {WORD{SRVC_IPPROTO_TCP}, WORD{SRVC_IPPROTO_UDP}}) {
        Auaddr record = Patterned<Auaddr>(0x65);
        const std::vector<BYTE> before = BytesOf(record);
        DWORD result = AuSrvcGetLocalAddress(protocol, 0, &record);
        std::vector<BYTE> after = BytesOf(record);
        if (addresses.empty()) {
            EXPECT_EQ(result, SRVC_FAILED) << "this host has no IPv4 address but loopback";
            continue;
        }
        ASSERT_EQ(result, SRVC_OK) << protocol;
        EXPECT_EQ(record.protocol, protocol);
        EXPECT_EQ(record.addr1.family, SRVC_AF_INET);
        EXPECT_EQ(after[4], 0);  // port 0
        EXPECT_EQ(after[5], 0);
        HostAddress host;
        memcpy(&host, &after[6], sizeof(host));
        EXPECT_EQ(addresses.count(host), 1u) << Hex(after);
        EXPECT_EQ(std::vector<BYTE>(after.begin() + 10, after.begin() + 18),
                  std::vector<BYTE>(8, 0));
        EXPECT_EQ(std::vector<BYTE>(after.begin() + 18, after.end()),
                  std::vector<BYTE>(before.begin() + 18, before.end()))
            << "only addr1's socket address is written";
    }
}

TEST(LocalAddress, ShippedTransportFailsForOtherProtocolsWritingNothing) {
    for (WORD protocol : {WORD{0}, WORD{SRVC_NSPROTO_IPX}, WORD{270}}) {
        Auaddr record = Patterned<Auaddr>(0x77);
        std::vector<BYTE> expected = BytesOf(record);
        PutWord(expected, 0, protocol);  // the library stores the protocol before the call
        EXPECT_EQ(AuSrvcGetLocalAddress(protocol, 0, &record), SRVC_FAILED) << protocol;
        EXPECT_EQ(Hex(BytesOf(record)), Hex(expected)) << protocol;
    }
}

TEST(LocalAddress, ShippedTransportExportsOnlyItsOrdinalTable) {
    HMODULE transport = LoadLibraryA(VKB_XPRT_MODULE);
    ASSERT_NE(transport, nullptr);
    EXPECT_NE(GetProcAddress(transport, MAKEINTRESOURCEA(SRVC_XPRT_LOCAL_ADDRESS_ORDINAL)),
              nullptr);
    EXPECT_EQ(GetProcAddress(transport, MAKEINTRESOURCEA(SRVC_XPRT_LOCAL_ADDRESS_ORDINAL + 1)),
              nullptr);
    EXPECT_EQ(GetProcAddress(transport, "SrvcXprtGetLocalAddress"), nullptr);
    FreeLibrary(transport);
}

// A host may load and free the transport itself as often as it likes: each load gives back at
// its unload what it took. (A DLL that links the toolchain's POSIX threads library keeps a TLS
// index of each load, and a process has about 1,080.)
TEST(LocalAddress, ShippedTransportLoadsAndUnloadsFifteenHundredTimes) {
    for (int load = 1; load <= 1500; ++load) {
        HMODULE transport = LoadLibraryA(VKB_XPRT_MODULE);
        ASSERT_NE(transport, nullptr) << "load " << load;
        EXPECT_NE(GetProcAddress(transport, MAKEINTRESOURCEA(SRVC_XPRT_LOCAL_ADDRESS_ORDINAL)),
                  nullptr);
        FreeLibrary(transport);
        ASSERT_FALSE(vkbtest::ModuleIsLoaded(VKB_XPRT_MODULE)) << "load " << load;
    }
}

}  // namespace

// The address operations on fuzzed records, each record in a heap block of exactly its size:
// both conversions, the service addresses (also in place) and the family query. A failed
// conversion leaves its destination all zero, a refused service address leaves an exact copy
// of the source, and nothing is read or written beyond a record.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <memory>

#include "fuzz/fuzz_support.h"
#include "vkbcore.h"

namespace {

template <class Record>
std::unique_ptr<Record> FuzzedRecord(FuzzedDataProvider& input) {
    auto record = std::make_unique<Record>();
    std::string bytes = input.ConsumeBytesAsString(sizeof(Record));
    memcpy(record.get(), bytes.data(), bytes.size());
    return record;
}

template <class Record>
bool AllZero(const Record& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t index = 0; index < sizeof(Record); ++index) {
        if (bytes[index] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const DWORD socketType = input.ConsumeIntegral<DWORD>();
    const DWORD service = input.ConsumeIntegral<DWORD>();
    std::unique_ptr<Auaddr> au = FuzzedRecord<Auaddr>(input);
    std::unique_ptr<Nsaddr> ns = FuzzedRecord<Nsaddr>(input);

    auto toNs = std::make_unique<Nsaddr>();
    memset(toNs.get(), 0xA5, sizeof(Nsaddr));
    if (AuSrvcAuaddrToNsaddr(au.get(), toNs.get()) != SRVC_OK) {
        VKB_FUZZ_CHECK(AllZero(*toNs));
    }
    auto toAu = std::make_unique<Auaddr>();
    memset(toAu.get(), 0xA5, sizeof(Auaddr));
    if (AuSrvcNsaddrToAuaddr(ns.get(), toAu.get()) != SRVC_OK) {
        VKB_FUZZ_CHECK(AllZero(*toAu));
    }

    auto made = std::make_unique<Auaddr>();
    if (AuSrvcMakeAddrByService(socketType, service, au.get(), made.get()) != SRVC_OK) {
        VKB_FUZZ_CHECK(memcmp(made.get(), au.get(), sizeof(Auaddr)) == 0);
    }
    auto inPlace = std::make_unique<Auaddr>(*au);
    AuSrvcMakeAddrByService(socketType, service, inPlace.get(), inPlace.get());
    VKB_FUZZ_CHECK(memcmp(inPlace.get(), made.get(), sizeof(Auaddr)) == 0);

    VKB_FUZZ_CHECK(AuSrvcGetAddrID(au.get()) == au->addr1.family);
    VKB_FUZZ_CHECK(AuSrvcGetAddrID(ns.get()) == ns->addr1.family);
    VKB_FUZZ_CHECK(AuSrvcChgWordN2H(AuSrvcChgWordH2N(service)) == static_cast<WORD>(service));
    VKB_FUZZ_CHECK(AuSrvcChgDWordN2H(AuSrvcChgDWordH2N(service)) == service);
    return 0;
}

// The port names of local-port records on fuzzed names, terminated or not within their
// fields: a name that crosses into the other record arrives whole and terminated, and the
// port number read from it is the one the name holds; nothing is read beyond a record.
#include <fuzzer/FuzzedDataProvider.h>
#include <string.h>

#include <memory>

#include "fuzz/fuzz_support.h"
#include "vkbcore.h"

namespace {

constexpr WORD kLocalFamilies[] = {SRVC_AF_LPT, SRVC_AF_1394, SRVC_AF_LPT_USB, SRVC_AF_LPT_DOT_USB,
                                   SRVC_AF_USB};

bool TerminatedWithin(const char* field, size_t size) {
    return memchr(field, '\0', size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const WORD family = input.PickValueInArray(kLocalFamilies);
    const WORD protocol = input.ConsumeIntegral<WORD>();
    const WORD port = input.ConsumeIntegral<WORD>();
    const std::string name = input.ConsumeRemainingBytesAsString();

    auto au = std::make_unique<Auaddr>();
    au->protocol = protocol;
    au->addr1.family = family;
    au->addr1.port = port;
    memcpy(au->addr1.portName, name.data(), std::min(name.size(), sizeof(au->addr1.portName)));
    auto ns = std::make_unique<Nsaddr>();
    if (AuSrvcAuaddrToNsaddr(au.get(), ns.get()) == SRVC_OK) {
        VKB_FUZZ_CHECK(TerminatedWithin(ns->addr2.portName, sizeof(ns->addr2.portName)));
        VKB_FUZZ_CHECK(
            strncmp(ns->addr2.portName, au->addr1.portName, sizeof(ns->addr2.portName)) == 0);
        auto back = std::make_unique<Auaddr>();
        if (AuSrvcNsaddrToAuaddr(ns.get(), back.get()) == SRVC_OK) {
            VKB_FUZZ_CHECK(TerminatedWithin(back->addr1.portName, sizeof(back->addr1.portName)));
            VKB_FUZZ_CHECK(strcmp(back->addr1.portName, ns->addr2.portName) == 0);
        }
    }

    auto shortForm = std::make_unique<Nsaddr>();
    shortForm->protocol = protocol;
    shortForm->addr1.family = family;
    shortForm->addr2.family = family;
    shortForm->addr1.port = static_cast<BYTE>(port);
    memcpy(shortForm->addr2.portName, name.data(),
           std::min(name.size(), sizeof(shortForm->addr2.portName)));
    auto longForm = std::make_unique<Auaddr>();
    if (AuSrvcNsaddrToAuaddr(shortForm.get(), longForm.get()) == SRVC_OK) {
        VKB_FUZZ_CHECK(
            TerminatedWithin(longForm->addr1.portName, sizeof(longForm->addr1.portName)));
    }
    return 0;
}

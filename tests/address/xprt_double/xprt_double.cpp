#include "xprt_double.h"

#include <string.h>

#include <mutex>

namespace {

std::mutex SeenLock;  // guards Seen; calls may come from many threads at once
XprtDoubleCalls Seen{};

DWORD SRVC_CALL XprtDoubleLocalAddress(DWORD reserved, UINT_PTR value, void* record) {
    std::lock_guard<std::mutex> lock(SeenLock);
    ++Seen.count;
    Seen.reserved = reserved;
    Seen.value = value;
    Seen.record = record;
    memcpy(&Seen.protocol, record, sizeof(Seen.protocol));
    return XprtDoubleResult(value);
}

#if defined(XPRT_DOUBLE_WITHOUT_OPERATION)
constexpr DWORD XprtDoubleOrdinal = SRVC_XPRT_LOCAL_ADDRESS_ORDINAL + 1;
#else
constexpr DWORD XprtDoubleOrdinal = SRVC_XPRT_LOCAL_ADDRESS_ORDINAL;
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) void XprtDoubleSeen(XprtDoubleCalls* calls) {
    std::lock_guard<std::mutex> lock(SeenLock);
    *calls = Seen;
}

extern "C" __attribute__((visibility("default"))) const VKB_ORDINAL_EXPORT VkbOrdinalExports[] = {
    {XprtDoubleOrdinal,
     reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&XprtDoubleLocalAddress))},
    {0, nullptr},
};

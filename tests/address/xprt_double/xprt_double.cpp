#include "xprt_double.h"

#include <string.h>

#include <mutex>

namespace {

std::mutex SeenLock;  // guards Seen; calls may come from many threads at once
XprtDoubleCalls Seen{};

}  // namespace

// Reached by ordinal only: through the ordinal table below, or on Windows the variant's .def.
extern "C" DWORD SRVC_CALL XprtDoubleLocalAddress(DWORD reserved, UINT_PTR value, void* record) {
    std::lock_guard<std::mutex> lock(SeenLock);
    ++Seen.count;
    Seen.reserved = reserved;
    Seen.value = value;
    Seen.record = record;
    memcpy(&Seen.protocol, record, sizeof(Seen.protocol));
    return XprtDoubleResult(value);
}

extern "C" XPRT_DOUBLE_EXPORT void XprtDoubleSeen(XprtDoubleCalls* calls) {
    std::lock_guard<std::mutex> lock(SeenLock);
    *calls = Seen;
}

#if !defined(_WIN32)
#if defined(XPRT_DOUBLE_WITHOUT_OPERATION)
constexpr DWORD XprtDoubleOrdinal = SRVC_XPRT_LOCAL_ADDRESS_ORDINAL + 1;
#else
constexpr DWORD XprtDoubleOrdinal = SRVC_XPRT_LOCAL_ADDRESS_ORDINAL;
#endif

extern "C" XPRT_DOUBLE_EXPORT const VKB_ORDINAL_EXPORT VkbOrdinalExports[] = {
    {XprtDoubleOrdinal,
     reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&XprtDoubleLocalAddress))},
    {0, nullptr},
};
#endif

// The ordinal table through which the stand-in's GetProcAddress reaches the operation.
#include "vkbcore.h"
#include "xprt/local_address.h"

extern "C" __attribute__((visibility("default"))) const VKB_ORDINAL_EXPORT VkbOrdinalExports[] = {
    {SRVC_XPRT_LOCAL_ADDRESS_ORDINAL,
     reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&SrvcXprtGetLocalAddress))},
    {0, nullptr},
};

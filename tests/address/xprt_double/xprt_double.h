// The transport double: a module in the transport's shape whose ordinal-170 operation only
// records how it was called and answers the inverted low 32 bits of the value. Built in two
// variants: with the operation, and with an ordinal table that lacks it.
#pragma once

#include "vkbcore.h"

#if defined(_WIN32)
#define XPRT_DOUBLE_EXPORT /* the module-definition files export it */
#else
#define XPRT_DOUBLE_EXPORT __attribute__((visibility("default")))
#endif

struct XprtDoubleCalls {
    DWORD count;     // calls so far
    DWORD reserved;  // the last call's arguments
    UINT_PTR value;
    void* record;
    WORD protocol;  // the record's protocol as the last call found it
};

// Exported by name: copies what the double has seen.
#define XPRT_DOUBLE_CALLS_NAME "XprtDoubleSeen"
typedef void (*XprtDoubleSeenProc)(XprtDoubleCalls* calls);

inline DWORD XprtDoubleResult(UINT_PTR value) {
    return ~static_cast<DWORD>(value);
}

// The SrvcPlugIn record's fixed layout, and its 32-bit search handle.
#pragma once

#include <stddef.h>

#include "vkbcore.h"

static_assert(sizeof(SrvcPlugIn) == 592);
static_assert(offsetof(SrvcPlugIn, kind) == 0);
static_assert(offsetof(SrvcPlugIn, slot) == 4);
static_assert(offsetof(SrvcPlugIn, findHandle) == 8);
static_assert(offsetof(SrvcPlugIn, path) == 12 && sizeof(SrvcPlugIn::path) == 260);
static_assert(offsetof(SrvcPlugIn, findData) == 272 && sizeof(SrvcPlugIn::findData) == 320);
static_assert(offsetof(SrvcPlugIn, findData) + offsetof(WIN32_FIND_DATAA, cFileName) == 316);

// The platform's search handles are 32-bit values (-1 for none), so the field holds them
// whole; the sign extension gives INVALID_HANDLE_VALUE back for -1.
inline HANDLE SrvcSearchHandle(const SrvcPlugIn& record) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(record.findHandle));
}

inline int32_t SrvcSearchHandleField(HANDLE search) {
    return static_cast<int32_t>(reinterpret_cast<INT_PTR>(search));
}

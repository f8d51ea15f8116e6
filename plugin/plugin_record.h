// The SrvcPlugIn record's fixed layout (its 32-bit search handle: plugin/search_list.h).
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

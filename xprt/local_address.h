// The transport's local-address operation, exported by ordinal only (170).
#pragma once

#include "vkbcore.h"

extern "C" DWORD SRVC_CALL SrvcXprtGetLocalAddress(DWORD reserved, UINT_PTR value, void* record);

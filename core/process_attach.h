// The library's entry point, called by the platform's loader with the module handle and the
// reason: process attach records ModuleHandle; every other reason does nothing. Loading
// never fails on its account.
#pragma once

#include "vkbplatform.h"

BOOL WINAPI SrvcEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

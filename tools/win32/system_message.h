// The platform's own text for an error code (GetLastError's), for vkbctl's messages.
#pragma once

#include <string>

#include "vkbplatform.h"

// The system's message for the code, without its closing period and line end; the code in
// hex when the system has no text for it.
std::string SystemMessage(DWORD error);

// ReadProfileValue: the platform read of one value as a string, "<default>" when absent.
#pragma once

#include <string>

#include "vkbplatform.h"

inline std::string ReadProfileValue(const std::string& file, const char* section, const char* key) {
    char buffer[256];
    DWORD count =
        GetPrivateProfileStringA(section, key, "<default>", buffer, sizeof(buffer), file.c_str());
    return std::string(buffer, count);
}

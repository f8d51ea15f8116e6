// AuSrvcRegOpenKey, AuSrvcRegQueryValue, AuSrvcRegCloseKey and AuSrvcGetRegValue: registry
// reads with the platform's arguments passed through unchanged and its error codes folded
// into SRVC_OK / SRVC_FAILED.
#include "vkbcore.h"

namespace {

SrvcResult SrvcResultOf(LSTATUS status) {
    return status == ERROR_SUCCESS ? SRVC_OK : SRVC_FAILED;
}

}  // namespace

SrvcResult SRVC_CALL AuSrvcRegOpenKey(HKEY key, LPCSTR subkey, DWORD options, REGSAM access,
                                      HKEY* result) {
    // An opened key with nowhere to go could never be closed: nothing is opened.
    if (result == nullptr) {
        return SRVC_FAILED;
    }
    return SrvcResultOf(RegOpenKeyExA(key, subkey, options, access, result));
}

SrvcResult SRVC_CALL AuSrvcRegQueryValue(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type,
                                         BYTE* data, DWORD* size) {
    return SrvcResultOf(RegQueryValueExA(key, valueName, reserved, type, data, size));
}

SrvcResult SRVC_CALL AuSrvcRegCloseKey(HKEY key) {
    return SrvcResultOf(RegCloseKey(key));
}

SrvcResult SRVC_CALL AuSrvcGetRegValue(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD* type,
                                       BYTE* data, DWORD* size) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return SRVC_FAILED;
    }
    LSTATUS status = RegQueryValueExA(opened, valueName, nullptr, type, data, size);
    RegCloseKey(opened);
    return SrvcResultOf(status);
}

// AuSrvcGetOsVersion: the platform identifier and version numbers of the version query.
#include <string.h>

#include "vkbcore.h"

SrvcResult SRVC_CALL AuSrvcGetOsVersion(DWORD* platformId, DWORD* major, DWORD* minor) {
    if (platformId == nullptr || major == nullptr || minor == nullptr) {
        return SRVC_FAILED;  // nothing written
    }
    *platformId = 0;
    *major = 0;
    *minor = 0;
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return SRVC_FAILED;
    }
    *platformId = info.dwPlatformId;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return SRVC_OK;
}

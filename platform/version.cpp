// The version query over uname: the kernel's release stands in for the platform's version.
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>

#include "vkbplatform.h"

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        return FALSE;
    }
    struct utsname name;
    if (uname(&name) != 0) {
        return FALSE;
    }
    // "6.1.0-18-amd64": as many of the leading numbers as there are, the rest 0.
    unsigned numbers[3] = {0, 0, 0};
    sscanf(name.release, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);
    info->dwMajorVersion = numbers[0];
    info->dwMinorVersion = numbers[1];
    info->dwBuildNumber = numbers[2];
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    snprintf(info->szCSDVersion, sizeof(info->szCSDVersion), "%s", name.release);
    return TRUE;
}

}  // extern "C"

// The profile reads (ordinals 353 to 356 and 365 to 368). Each asks anew whether its file is
// in the scrambled form and reads through the scrambled readers if it is, through the
// platform if not, with the same arguments, unchecked. The marker test and the read are
// answered from one version of the file (SrvcProfileReadScope), so a writer working between
// them cannot make them disagree; the marker test's answer for that version is remembered,
// as no version of a file ever changes.
#include "core/library_state.h"
#include "profile/profile_helpers.h"
#include "profile/scrambled_profile.h"
#include "vkbcore.h"

INT SRVC_CALL AuSrvcGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue,
                                         LPCSTR file) {
    SrvcProfileReadScope scope(file);
    if (SrvcIsScrambledVersion(file, scope.Version())) {
        return SrvcGetScrambledInt(section, key, defaultValue, file);
    }
    return static_cast<INT>(GetPrivateProfileIntA(section, key, defaultValue, file));
}

DWORD SRVC_CALL AuSrvcGetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                              LPSTR buffer, DWORD size, LPCSTR file) {
    SrvcProfileReadScope scope(file);
    if (SrvcIsScrambledVersion(file, scope.Version())) {
        return SrvcGetScrambledString(section, key, defaultText, buffer, size, file);
    }
    return GetPrivateProfileStringA(section, key, defaultText, buffer, size, file);
}

INT SRVC_CALL AuSrvcGetPrivateProfileIntCf(LPCSTR section, LPCSTR keyBase, INT keyNumber,
                                           INT defaultValue, LPCSTR file) {
    char key[SRVC_BUILT_NAME_SIZE];
    return AuSrvcGetPrivateProfileInt(section, SrvcBuildName(key, keyBase, keyNumber), defaultValue,
                                      file);
}

DWORD SRVC_CALL AuSrvcGetPrivateProfileStringCf(LPCSTR section, LPCSTR keyBase, INT keyNumber,
                                                LPCSTR defaultText, LPSTR buffer, DWORD size,
                                                LPCSTR file) {
    char key[SRVC_BUILT_NAME_SIZE];
    return AuSrvcGetPrivateProfileString(section, SrvcBuildName(key, keyBase, keyNumber),
                                         defaultText, buffer, size, file);
}

INT SRVC_CALL AuSrvcGetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue) {
    return AuSrvcGetPrivateProfileInt(section, key, defaultValue, ProfilePath);
}

DWORD SRVC_CALL AuSrvcGetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                       DWORD size) {
    return AuSrvcGetPrivateProfileString(section, key, defaultText, buffer, size, ProfilePath);
}

INT SRVC_CALL AuSrvcGetProfileIntEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                    INT defaultValue) {
    char section[SRVC_BUILT_NAME_SIZE];
    return AuSrvcGetPrivateProfileInt(SrvcBuildName(section, sectionBase, sectionNumber), key,
                                      defaultValue, ProfilePath);
}

DWORD SRVC_CALL AuSrvcGetProfileStringEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                         LPCSTR defaultText, LPSTR buffer, DWORD size) {
    char section[SRVC_BUILT_NAME_SIZE];
    return AuSrvcGetPrivateProfileString(SrvcBuildName(section, sectionBase, sectionNumber), key,
                                         defaultText, buffer, size, ProfilePath);
}

// Section and key names built from a base name and a number.
#include "profile/profile_helpers.h"

LPCSTR SrvcBuildName(char (&name)[SRVC_BUILT_NAME_SIZE], LPCSTR base, INT number) {
    wnsprintfA(name, SRVC_BUILT_NAME_SIZE, "%s%02d", base, number);
    return name;
}

bool SrvcIsGivenText(LPCSTR text) {
    return text != nullptr && text[0] != '\0';
}

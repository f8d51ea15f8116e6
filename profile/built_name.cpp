// Section and key names built from a base name and a number.
#include <stdio.h>

#include "profile/profile_helpers.h"

// The standard bounded print gives the text the platform's wsprintfA gives for this format,
// without its unbounded write, on every platform. A null base prints as the platform prints
// it.
LPCSTR SrvcBuildName(char (&name)[SRVC_BUILT_NAME_SIZE], LPCSTR base, INT number) {
    snprintf(name, SRVC_BUILT_NAME_SIZE, "%s%02d", base ? base : "(null)", number);
    return name;
}

bool SrvcIsGivenText(LPCSTR text) {
    return text != nullptr && text[0] != '\0';
}

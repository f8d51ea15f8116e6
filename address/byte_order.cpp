// AuSrvcChgWordH2N, AuSrvcChgWordN2H, AuSrvcChgDWordH2N, AuSrvcChgDWordN2H: the sockets'
// byte-order conversions. A 16-bit value counts by the low 16 bits of its argument.
#include "vkbcore.h"

WORD SRVC_CALL AuSrvcChgWordH2N(DWORD value) {
    return htons(LOWORD(value));
}

WORD SRVC_CALL AuSrvcChgWordN2H(DWORD value) {
    return ntohs(LOWORD(value));
}

DWORD SRVC_CALL AuSrvcChgDWordH2N(DWORD value) {
    return htonl(value);
}

DWORD SRVC_CALL AuSrvcChgDWordN2H(DWORD value) {
    return ntohl(value);
}

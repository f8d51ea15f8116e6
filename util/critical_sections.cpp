// AuSrvcCSCreate, AuSrvcCSDelete, AuSrvcCSEnter, AuSrvcCSLeave: platform critical sections
// that the library allocates and the caller owns; a null handle is ignored.
#include <new>

#include "vkbcore.h"

LPCRITICAL_SECTION* SRVC_CALL AuSrvcCSCreate(LPCRITICAL_SECTION* variable) {
    if (variable == nullptr) {
        return nullptr;  // nowhere to hand the section to: none is made
    }
    // The caller owns the section from here until AuSrvcCSDelete.
    *variable = new (std::nothrow) CRITICAL_SECTION;
    if (*variable == nullptr) {
        return nullptr;
    }
    InitializeCriticalSection(*variable);
    return variable;
}

void SRVC_CALL AuSrvcCSDelete(LPCRITICAL_SECTION cs) {
    if (cs != nullptr) {
        DeleteCriticalSection(cs);
        delete cs;
    }
}

void SRVC_CALL AuSrvcCSEnter(LPCRITICAL_SECTION cs) {
    if (cs != nullptr) {
        EnterCriticalSection(cs);
    }
}

void SRVC_CALL AuSrvcCSLeave(LPCRITICAL_SECTION cs) {
    if (cs != nullptr) {
        LeaveCriticalSection(cs);
    }
}

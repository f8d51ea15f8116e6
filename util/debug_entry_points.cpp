// The debug entry points: kept for the stack's modules that call them, and doing nothing.
// AuSrvcAssert and AuSrvcDebugSetModuleName are one and the same entry point.
#include "vkbcore.h"

void SRVC_CALL AuSrvcAssert(UINT_PTR, UINT_PTR, UINT_PTR) {}

// A second name of the same code: both names and both ordinals reach one address. The alias
// names its target's symbol, which on 32-bit Windows carries the stdcall decoration.
// There GCC also takes the target to be nothrow and wants the alias to say so; clang names
// the symbol as the object file has it ("\01": no further decoration, so the C underscore is
// written out) and reads nothrow as a promise not to throw, which the header's declaration
// does not make.
#if defined(_WIN32) && !defined(_WIN64) && defined(__clang__)
#define SRVC_ASSERT_ALIAS alias("\01_AuSrvcAssert@12")
#elif defined(_WIN32) && !defined(_WIN64)
#define SRVC_ASSERT_ALIAS nothrow, alias("AuSrvcAssert@12")
#else
#define SRVC_ASSERT_ALIAS alias("AuSrvcAssert")
#endif
extern "C" void SRVC_CALL AuSrvcDebugSetModuleName(UINT_PTR, UINT_PTR, UINT_PTR)
    __attribute__((SRVC_ASSERT_ALIAS));

void SRVC_CDECL AuSrvcDebugTraceX(UINT_PTR, ...) {}

void SRVC_CALL AuSrvcDebugSetModuleID(UINT_PTR, UINT_PTR, UINT_PTR) {}

WORD SRVC_CALL AuSrvcGetDebugLevel(void) {
    return 0;
}

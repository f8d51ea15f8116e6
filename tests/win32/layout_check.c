/*
 * The public records and callback types as a client's compiler lays them out, checked at
 * compile time against one table of values. layout_check.sh compiles this file as C and as
 * C++ with MinGW's gcc and with clang in MSVC mode, so a record, field or type that another
 * compiler's ABI would place or size otherwise fails the Windows lane.
 *
 * The values are the records' fixed layout (packed little-endian records, the search record
 * with the SDK's find data), the sizes of the scalar types the prototypes use (pointer-sized
 * where the header says so, 32-bit otherwise), and each callback type's calling convention:
 * a probe function of the expected convention and exact parameter types must convert to it
 * without a cast. SrvcExportReferences names every export of the export table, so that the
 * object's imports show how this compiler calls each one (layout_check.sh compares them with
 * the module-definition file).
 */
#include <stddef.h>

#include "vkbcore.h"

#if defined(__cplusplus)
#define VKB_LAYOUT(expression, value) \
    static_assert((expression) == (value), #expression " is " #value)
#define VKB_ALIGNOF(type) alignof(type)
#else
#define VKB_LAYOUT(expression, value) \
    _Static_assert((expression) == (value), #expression " is " #value)
#define VKB_ALIGNOF(type) _Alignof(type)
#endif

/* layout_check.sh compiles the file once expecting one wrong size, to see the check fail. */
#if defined(VKB_LAYOUT_EXPECT_WRONG)
#define VKB_AUADDR_SIZE 55
#else
#define VKB_AUADDR_SIZE 54
#endif

#define VKB_POINTER_SIZE sizeof(void*)

/* Addresses, packed: alignment 1 throughout. */
VKB_LAYOUT(sizeof(AuaddrPart), 26);
VKB_LAYOUT(VKB_ALIGNOF(AuaddrPart), 1);
VKB_LAYOUT(offsetof(AuaddrPart, family), 0);
VKB_LAYOUT(offsetof(AuaddrPart, port), 2);
VKB_LAYOUT(offsetof(AuaddrPart, portName), 4);
VKB_LAYOUT(sizeof(((AuaddrPart*)0)->portName), 22);
VKB_LAYOUT(sizeof(Auaddr), VKB_AUADDR_SIZE);
VKB_LAYOUT(VKB_ALIGNOF(Auaddr), 1);
VKB_LAYOUT(offsetof(Auaddr, protocol), 0);
VKB_LAYOUT(offsetof(Auaddr, addr1), 2);
VKB_LAYOUT(offsetof(Auaddr, addr2), 28);
VKB_LAYOUT(sizeof(NsaddrFirst), 16);
VKB_LAYOUT(VKB_ALIGNOF(NsaddrFirst), 1);
VKB_LAYOUT(offsetof(NsaddrFirst, family), 0);
VKB_LAYOUT(offsetof(NsaddrFirst, portNumber), 2);
VKB_LAYOUT(offsetof(NsaddrFirst, port), 3);
VKB_LAYOUT(offsetof(NsaddrFirst, protocolKind), 4);
VKB_LAYOUT(offsetof(NsaddrFirst, reserved), 6);
VKB_LAYOUT(sizeof(((NsaddrFirst*)0)->reserved), 10);
VKB_LAYOUT(sizeof(NsaddrSecond), 16);
VKB_LAYOUT(VKB_ALIGNOF(NsaddrSecond), 1);
VKB_LAYOUT(offsetof(NsaddrSecond, family), 0);
VKB_LAYOUT(offsetof(NsaddrSecond, portName), 2);
VKB_LAYOUT(sizeof(((NsaddrSecond*)0)->portName), 14);
VKB_LAYOUT(sizeof(Nsaddr), 34);
VKB_LAYOUT(VKB_ALIGNOF(Nsaddr), 1);
VKB_LAYOUT(offsetof(Nsaddr, protocol), 0);
VKB_LAYOUT(offsetof(Nsaddr, addr1), 2);
VKB_LAYOUT(offsetof(Nsaddr, addr2), 18);

/* The plug-in search record and the SDK's find data inside it. */
VKB_LAYOUT(sizeof(SrvcPlugIn), 592);
VKB_LAYOUT(VKB_ALIGNOF(SrvcPlugIn), 4);
VKB_LAYOUT(offsetof(SrvcPlugIn, kind), 0);
VKB_LAYOUT(offsetof(SrvcPlugIn, slot), 4);
VKB_LAYOUT(offsetof(SrvcPlugIn, findHandle), 8);
VKB_LAYOUT(sizeof(((SrvcPlugIn*)0)->findHandle), 4);
VKB_LAYOUT(offsetof(SrvcPlugIn, path), 12);
VKB_LAYOUT(sizeof(((SrvcPlugIn*)0)->path), 260);
VKB_LAYOUT(offsetof(SrvcPlugIn, findData), 272);
VKB_LAYOUT(sizeof(WIN32_FIND_DATAA), 320);
VKB_LAYOUT(VKB_ALIGNOF(WIN32_FIND_DATAA), 4);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, dwFileAttributes), 0);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, ftCreationTime), 4);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, ftLastAccessTime), 12);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, ftLastWriteTime), 20);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, nFileSizeHigh), 28);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, nFileSizeLow), 32);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, dwReserved0), 36);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, dwReserved1), 40);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, cFileName), 44);
VKB_LAYOUT(offsetof(WIN32_FIND_DATAA, cAlternateFileName), 304);
VKB_LAYOUT(sizeof(FILETIME), 8);
VKB_LAYOUT(VKB_ALIGNOF(FILETIME), 4);

/* The scalar types of the prototypes: 32-bit, or pointer-sized where the header says so. */
VKB_LAYOUT(sizeof(SrvcResult), 4);
VKB_LAYOUT((SrvcResult)-1 > 0, 1);
VKB_LAYOUT(SRVC_FAILED, 0x80000000u);
VKB_LAYOUT(sizeof(BYTE), 1);
VKB_LAYOUT(sizeof(CHAR), 1);
VKB_LAYOUT(sizeof(WORD), 2);
VKB_LAYOUT(sizeof(DWORD), 4);
VKB_LAYOUT(sizeof(INT), 4);
VKB_LAYOUT(sizeof(UINT), 4);
VKB_LAYOUT(sizeof(BOOL), 4);
VKB_LAYOUT(sizeof(LONG), 4);
VKB_LAYOUT(sizeof(REGSAM), 4);
VKB_LAYOUT(sizeof(UINT_PTR), VKB_POINTER_SIZE);
VKB_LAYOUT((UINT_PTR)-1 > 0, 1);
VKB_LAYOUT(sizeof(WPARAM), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(LPARAM), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(LRESULT), VKB_POINTER_SIZE);
VKB_LAYOUT((LRESULT)-1 < 0, 1);
VKB_LAYOUT(sizeof(HWND), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(HMODULE), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(HKEY), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(FARPROC), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(LPCRITICAL_SECTION), VKB_POINTER_SIZE);

/* The callback types. */
VKB_LAYOUT(sizeof(SrvcCallProc), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(SrvcMessageHandler), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(SrvcTimerCallback), VKB_POINTER_SIZE);
VKB_LAYOUT(sizeof(SrvcXprtLocalAddressProc), VKB_POINTER_SIZE);

/* Each callback type's convention: stdcall on i686, the one convention elsewhere. */
#if defined(_M_IX86) || defined(__i386__)
#define VKB_EXPECTED_CALLBACK __stdcall
#else
#define VKB_EXPECTED_CALLBACK
#endif

#if defined(__cplusplus)
extern "C" {
#endif

static void VKB_EXPECTED_CALLBACK CallProbe(UINT_PTR first, UINT_PTR second) {
    (void)first;
    (void)second;
}
static LRESULT VKB_EXPECTED_CALLBACK HandlerProbe(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}
static void VKB_EXPECTED_CALLBACK TimerProbe(UINT_PTR timerId, UINT_PTR argument) {
    (void)timerId;
    (void)argument;
}
static DWORD VKB_EXPECTED_CALLBACK XprtProbe(DWORD reserved, UINT_PTR value, void* record) {
    (void)reserved;
    (void)value;
    (void)record;
    return 0;
}

/* Converts without a cast only where each type's convention is the expected one (a warning
 * in C, which the check turns into an error, and an error in C++). */
void SrvcCallbackProbes(SrvcCallProc* call, SrvcMessageHandler* handler, SrvcTimerCallback* timer,
                        SrvcXprtLocalAddressProc* xprt);
void SrvcCallbackProbes(SrvcCallProc* call, SrvcMessageHandler* handler, SrvcTimerCallback* timer,
                        SrvcXprtLocalAddressProc* xprt) {
    *call = CallProbe;
    *handler = HandlerProbe;
    *timer = TimerProbe;
    *xprt = XprtProbe;
}

/* Every export, through the import slot this compiler's call would use. */
typedef void (*SrvcAnyProc)(void);
int SrvcExportReferences(SrvcAnyProc* references);
int SrvcExportReferences(SrvcAnyProc* references) {
    int count = 0;
#define SRVC_EXPORT(ordinal, name, convention, arguments, subsystem) \
    references[count++] = (SrvcAnyProc)&name;
#include "core/export_table.h"
#undef SRVC_EXPORT
    return count;
}

#if defined(__cplusplus)
}
#endif

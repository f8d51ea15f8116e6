/*
 * vkbcore.h - the core service library of the printer input/output stack.
 *
 * One vocabulary for the stack's modules and plug-ins: threads with message loops, calls
 * marshalled onto another thread through hidden service windows, messages to contexts,
 * one-shot timers, configuration in profile files, printer address records, plug-in
 * discovery and loading, and a few platform wrappers. Every export is reachable by name and
 * by its ordinal (in the comment after each prototype).
 *
 * Values that a client may fill with an address or a handle are pointer-sized (UINT_PTR,
 * WPARAM, LPARAM, LRESULT, handles); thread ids and contexts, message numbers, counts,
 * sizes and result codes are 32-bit. On a 32-bit build all of them are 32 bits.
 */
#ifndef VKBCORE_H
#define VKBCORE_H

#include <stddef.h>

#include "vkbplatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Conventions ------------------------------------------------------------------------ */

#if defined(_WIN32) && !defined(_WIN64)
#define SRVC_CALL __stdcall
#define SRVC_CDECL __cdecl
#elif defined(__i386__)
#define SRVC_CALL __attribute__((stdcall))
#define SRVC_CDECL __attribute__((cdecl))
#else
#define SRVC_CALL
#define SRVC_CDECL
#endif

/* SRVC_API marks an export; SRVC_API_CDECL marks the two exports whose callers remove the
 * arguments. */
#if defined(_WIN32)
#if defined(VKBCORE_BUILD)
#define SRVC_API __declspec(dllexport) SRVC_CALL
#define SRVC_API_CDECL __declspec(dllexport) SRVC_CDECL
#else
#define SRVC_API __declspec(dllimport) SRVC_CALL
#define SRVC_API_CDECL __declspec(dllimport) SRVC_CDECL
#endif
#else
/* Default visibility comes from the pragma around the export declarations below. */
#define SRVC_API SRVC_CALL
#define SRVC_API_CDECL SRVC_CDECL
#endif

typedef uint32_t SrvcResult;
#define SRVC_OK ((SrvcResult)0)
#define SRVC_FAILED ((SrvcResult)0x80000000u)

/* Private messages. SRVC_MSG_CALL carries a library call record in lParam and is reserved
 * to the library; SRVC_MSG_QUIT ends a worker thread's message loop. */
#define SRVC_MSG_QUIT 0x8009u
#define SRVC_MSG_CALL 0x800Au

/* The class of every service window. */
#define SRVC_WINDOW_CLASS "VKB_AVSERVICE"

typedef void(SRVC_CALL* SrvcCallProc)(UINT_PTR first, UINT_PTR second);
typedef LRESULT(SRVC_CALL* SrvcMessageHandler)(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
typedef void(SRVC_CALL* SrvcTimerCallback)(UINT_PTR timerId, UINT_PTR argument);

/* ---- Address records -------------------------------------------------------------------- */

/* Families of addr1, which select the form of a whole record. The network families carry the
 * values of the platform the records were defined on; use these names and not the host's
 * AF_* macros, which may differ (on Linux AF_IPX is 4 and AF_APPLETALK 5). The local-port
 * families are the library's own. */
#define SRVC_AF_INET 0x0002
#define SRVC_AF_IPX 0x0006
#define SRVC_AF_APPLETALK 0x0010
#define SRVC_AF_LPT 0x9707         /* local printer ports; names beginning "LPT" */
#define SRVC_AF_1394 0x9777        /* IEEE 1394 ports, names beginning "QZGA1394"; Auaddr only */
#define SRVC_AF_LPT_USB 0x9807     /* names beginning "LPT_USB"; Nsaddr only */
#define SRVC_AF_LPT_DOT_USB 0x980A /* names beginning "LPT.USB"; Nsaddr only */
#define SRVC_AF_USB 0x9901         /* names beginning "USB"; Nsaddr only */

/* Protocol numbers of network records. */
#define SRVC_IPPROTO_TCP 6
#define SRVC_IPPROTO_UDP 17
#define SRVC_NSPROTO_IPX 1000

/* Socket type asking for datagrams in AuSrvcMakeAddrByService; any other asks for a stream. */
#define SRVC_SOCK_DGRAM 2

/* Services of AuSrvcMakeAddrByService. */
#define SRVC_SERVICE_SNMP 1
#define SRVC_SERVICE_SNMP_TRAP 2
#define SRVC_SERVICE_FIXED 11
#define SRVC_SERVICE_ANY 12

/* Records cross the boundary byte for byte: packed, little-endian, except the port, socket
 * and host fields of a socket address, which are in network byte order. A socket address
 * sits at an odd-aligned offset, so copy it out (memcpy) rather than cast a pointer to it. */
#pragma pack(push, 1)

/* One address part of an Auaddr (26 bytes). In the network form the first 16 bytes are a
 * socket address in the sockets layout (family, then the family's fields in network byte
 * order: for AF_INET `port` is the socket address's port) and the last 10 are reserved. In
 * the local-port form: family, port value, NUL-terminated port name (at most 21 characters). */
typedef struct AuaddrPart {
    WORD family;
    WORD port;
    CHAR portName[22];
} AuaddrPart;

/* The library's own address record (54 bytes). addr1.family selects the form of both parts. */
typedef struct Auaddr {
    WORD protocol;
    AuaddrPart addr1;
    AuaddrPart addr2;
} Auaddr;

/* First part of an Nsaddr (16 bytes): a plain socket address in the network form; in the
 * local-port form the port number read from the name, the low 8 bits of the port value and
 * the protocol kind (1 for protocols 262 and 273, 2 for 270, else 0). */
typedef struct NsaddrFirst {
    WORD family;
    BYTE portNumber;
    BYTE port;
    WORD protocolKind;
    BYTE reserved[10];
} NsaddrFirst;

/* Second part of an Nsaddr (16 bytes): a plain socket address in the network form; in the
 * local-port form the family and the NUL-terminated port name (at most 13 characters). */
typedef struct NsaddrSecond {
    WORD family;
    CHAR portName[14];
} NsaddrSecond;

/* The shorter address record (34 bytes). */
typedef struct Nsaddr {
    WORD protocol;
    NsaddrFirst addr1;
    NsaddrSecond addr2;
} Nsaddr;

#pragma pack(pop)

#if defined(__cplusplus)
#define SRVC_LAYOUT(condition) static_assert(condition, #condition)
#else
#define SRVC_LAYOUT(condition) _Static_assert(condition, #condition)
#endif
SRVC_LAYOUT(sizeof(AuaddrPart) == 26);
SRVC_LAYOUT(offsetof(AuaddrPart, family) == 0);
SRVC_LAYOUT(offsetof(AuaddrPart, port) == 2);
SRVC_LAYOUT(offsetof(AuaddrPart, portName) == 4);
SRVC_LAYOUT(sizeof(Auaddr) == 54);
SRVC_LAYOUT(offsetof(Auaddr, protocol) == 0);
SRVC_LAYOUT(offsetof(Auaddr, addr1) == 2);
SRVC_LAYOUT(offsetof(Auaddr, addr2) == 28);
SRVC_LAYOUT(sizeof(NsaddrFirst) == 16);
SRVC_LAYOUT(offsetof(NsaddrFirst, family) == 0);
SRVC_LAYOUT(offsetof(NsaddrFirst, portNumber) == 2);
SRVC_LAYOUT(offsetof(NsaddrFirst, port) == 3);
SRVC_LAYOUT(offsetof(NsaddrFirst, protocolKind) == 4);
SRVC_LAYOUT(offsetof(NsaddrFirst, reserved) == 6);
SRVC_LAYOUT(sizeof(NsaddrSecond) == 16);
SRVC_LAYOUT(offsetof(NsaddrSecond, family) == 0);
SRVC_LAYOUT(offsetof(NsaddrSecond, portName) == 2);
SRVC_LAYOUT(sizeof(Nsaddr) == 34);
SRVC_LAYOUT(offsetof(Nsaddr, protocol) == 0);
SRVC_LAYOUT(offsetof(Nsaddr, addr1) == 2);
SRVC_LAYOUT(offsetof(Nsaddr, addr2) == 18);
#undef SRVC_LAYOUT

/* The transport module "vkbxprt" of the stack exports its local-address operation under
 * this ordinal; AuSrvcGetLocalAddress calls it as (0, the caller's value, the record) and
 * returns its result. What it writes into the record, and what the value and the result
 * mean, are the transport's. */
#define SRVC_XPRT_LOCAL_ADDRESS_ORDINAL 170
typedef DWORD(SRVC_CALL* SrvcXprtLocalAddressProc)(DWORD reserved, UINT_PTR value, void* record);

/* ---- Plug-ins --------------------------------------------------------------------------- */

#define SRVC_PLUGIN_DEV 1
#define SRVC_PLUGIN_STS 11
#define SRVC_PLUGIN_JOB 12
#define SRVC_PLUGIN_IFO 13
#define SRVC_PLUGIN_NET 14
#define SRVC_PLUGIN_EXT 15
#define SRVC_PLUGIN_WDP 20
#define SRVC_PLUGIN_WNP 21
#define SRVC_PLUGIN_NCH 100
#define SRVC_PLUGIN_OIM 200
#define SRVC_PLUGIN_NDH 300
#define SRVC_PLUGIN_DIF 400
#define SRVC_PLUGIN_FSC 500
#define SRVC_PLUGIN_DFP 600
#define SRVC_PLUGIN_VDP 999

/* The client's search record (592 bytes). Set `kind` to start a search; every find call
 * sets it to 0, so that the next call continues. `findHandle` is a 32-bit search handle,
 * -1 for none. */
typedef struct SrvcPlugIn {
    DWORD kind;
    DWORD slot;
    int32_t findHandle;
    CHAR path[MAX_PATH];
    WIN32_FIND_DATAA findData;
} SrvcPlugIn;

/* ---- Exports ---------------------------------------------------------------------------- */

#if !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

SrvcResult SRVC_API AuSrvcStartup(void);                  /* 300 */
SrvcResult SRVC_API AuSrvcShutdown(void);                 /* 301 */
void* SRVC_API AuSrvcMemAlloc(DWORD ignored, DWORD size); /* 310 */
SrvcResult SRVC_API AuSrvcMemFree(void* block);           /* 311 */
void* SRVC_API AuSrvcMemReAlloc(void* block, DWORD size); /* 312 */
SrvcResult SRVC_API AuSrvcTimerStart(UINT_PTR* timerId, DWORD elapse, SrvcTimerCallback callback,
                                     UINT_PTR argument); /* 321 */
SrvcResult SRVC_API AuSrvcTimerStop(UINT_PTR timerId);   /* 322 */
SrvcResult SRVC_API AuSrvcThreadCreate(DWORD* threadId, HWND* window,
                                       SrvcMessageHandler handler); /* 330 */
SrvcResult SRVC_API AuSrvcThreadDestroy(DWORD threadId);            /* 331 */
SrvcResult SRVC_API AuSrvcYieldToMain(SrvcCallProc function, UINT_PTR first,
                                      UINT_PTR second); /* 332 */
SrvcResult SRVC_API AuSrvcSendMessage(DWORD context, UINT message, WPARAM wParam,
                                      LPARAM lParam); /* 333 */
SrvcResult SRVC_API AuSrvcPostMessage(DWORD context, UINT message, WPARAM wParam,
                                      LPARAM lParam);                              /* 334 */
SrvcResult SRVC_API AuSrvcGetContext(DWORD* context);                              /* 335 */
SrvcResult SRVC_API AuSrvcBindInstanceToContext(UINT_PTR instance, DWORD context); /* 336 */
SrvcResult SRVC_API AuSrvcChangeContext(DWORD context, SrvcCallProc function, UINT_PTR first,
                                        UINT_PTR second); /* 337 */
SrvcResult SRVC_API AuSrvcChangeContextByInstance(UINT_PTR instance, SrvcCallProc function,
                                                  UINT_PTR first, UINT_PTR second);      /* 338 */
SrvcResult SRVC_API AuSrvcYield(SrvcCallProc function, UINT_PTR first, UINT_PTR second); /* 339 */
LPCRITICAL_SECTION* SRVC_API AuSrvcCSCreate(LPCRITICAL_SECTION* variable);               /* 340 */
void SRVC_API AuSrvcCSDelete(LPCRITICAL_SECTION cs);                                     /* 341 */
void SRVC_API AuSrvcCSEnter(LPCRITICAL_SECTION cs);                                      /* 342 */
void SRVC_API AuSrvcCSLeave(LPCRITICAL_SECTION cs);                                      /* 343 */
DWORD SRVC_API AuSrvcInitializeProfile(HMODULE module);                                  /* 350 */
BOOL SRVC_API AuSrvcWriteProfileInt(LPCSTR section, LPCSTR key, INT value);              /* 351 */
BOOL SRVC_API AuSrvcWriteProfileString(LPCSTR section, LPCSTR key, LPCSTR text);         /* 352 */
INT SRVC_API AuSrvcGetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue);          /* 353 */
DWORD SRVC_API AuSrvcGetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                      DWORD size); /* 354 */
INT SRVC_API AuSrvcGetProfileIntEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                   INT defaultValue); /* 355 */
DWORD SRVC_API AuSrvcGetProfileStringEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                        LPCSTR defaultText, LPSTR buffer, DWORD size); /* 356 */
SrvcResult SRVC_API AuSrvcFindPlugIn(SrvcPlugIn* record);                              /* 360 */
INT SRVC_API AuSrvcFindPlugInClose(SrvcPlugIn* record);                                /* 361 */
SrvcResult SRVC_API AuSrvcLoadPlugIn(SrvcPlugIn* record, DWORD count, LPCSTR const* names,
                                     FARPROC* procs); /* 362 */
SrvcResult SRVC_API AuSrvcFreePlugIn(DWORD slot);     /* 363 */
DWORD SRVC_API AuSrvcPrivateIntializeProfile(LPCSTR fileName, LPSTR pathBuffer,
                                             UINT_PTR ignored); /* 364 */
INT SRVC_API AuSrvcGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue,
                                        LPCSTR file); /* 365 */
DWORD SRVC_API AuSrvcGetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                             LPSTR buffer, DWORD size, LPCSTR file); /* 366 */
INT SRVC_API AuSrvcGetPrivateProfileIntCf(LPCSTR section, LPCSTR keyBase, INT keyNumber,
                                          INT defaultValue, LPCSTR file); /* 367 */
DWORD SRVC_API AuSrvcGetPrivateProfileStringCf(LPCSTR section, LPCSTR keyBase, INT keyNumber,
                                               LPCSTR defaultText, LPSTR buffer, DWORD size,
                                               LPCSTR file);                  /* 368 */
SrvcResult SRVC_API AuSrvcFindPlugInEx(SrvcPlugIn* record, LPCSTR directory); /* 370 */
void SRVC_API AuSrvcAssert(UINT_PTR, UINT_PTR, UINT_PTR);                     /* 390 */
void SRVC_API_CDECL AuSrvcDebugTraceX(UINT_PTR first, ...);                   /* 391 */
void SRVC_API AuSrvcDebugSetModuleID(UINT_PTR, UINT_PTR, UINT_PTR);           /* 392 */
void SRVC_API AuSrvcDebugSetModuleName(UINT_PTR, UINT_PTR, UINT_PTR);         /* 393 */
WORD SRVC_API AuSrvcGetDebugLevel(void);                                      /* 394 */
BOOL SRVC_API_CDECL AuSrvcIsBadWritePtr(void* pointer, UINT_PTR size);        /* 410 */
SrvcResult SRVC_API AuSrvcMakeAddrByService(DWORD socketType, DWORD service, const Auaddr* source,
                                            Auaddr* destination); /* 420 */
WORD SRVC_API AuSrvcChgWordH2N(DWORD value);                      /* 421 */
WORD SRVC_API AuSrvcChgWordN2H(DWORD value);                      /* 422 */
DWORD SRVC_API AuSrvcChgDWordH2N(DWORD value);                    /* 423 */
DWORD SRVC_API AuSrvcChgDWordN2H(DWORD value);                    /* 424 */
WORD SRVC_API AuSrvcGetAddrID(const void* record);                /* 425 */
DWORD SRVC_API AuSrvcGetLocalAddress(DWORD protocol, UINT_PTR transportValue,
                                     Auaddr* record);                                /* 426 */
SrvcResult SRVC_API AuSrvcAuaddrToNsaddr(const Auaddr* source, Nsaddr* destination); /* 427 */
SrvcResult SRVC_API AuSrvcNsaddrToAuaddr(const Nsaddr* source, Auaddr* destination); /* 428 */
BOOL SRVC_API AuSrvcWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text,
                                              LPCSTR file); /* 430 */
BOOL SRVC_API AuSrvcWritePrivateProfileInt(LPCSTR section, LPCSTR key, INT value,
                                           LPCSTR file);                               /* 431 */
SrvcResult SRVC_API AuSrvcGetOsVersion(DWORD* platformId, DWORD* major, DWORD* minor); /* 433 */
SrvcResult SRVC_API AuSrvcGetRegValue(HKEY root, LPCSTR subkey, LPCSTR valueName, DWORD* type,
                                      BYTE* data, DWORD* size); /* 434 */
DWORD SRVC_API AuSrvcGetTickCount(void);                        /* 435 */
void SRVC_API AuSrvcSleep(DWORD milliseconds);                  /* 436 */
BOOL SRVC_API AuSrvcGetPrivateProfileStruct(LPCSTR section, LPCSTR key, void* data, UINT size,
                                            LPCSTR file); /* 440 */
BOOL SRVC_API AuSrvcWritePrivateProfileStruct(LPCSTR section, LPCSTR key, const void* data,
                                              UINT size, LPCSTR file); /* 441 */
SrvcResult SRVC_API AuSrvcRegOpenKey(HKEY key, LPCSTR subkey, DWORD options, REGSAM access,
                                     HKEY* result); /* 450 */
SrvcResult SRVC_API AuSrvcRegQueryValue(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type,
                                        BYTE* data, DWORD* size); /* 451 */
SrvcResult SRVC_API AuSrvcRegCloseKey(HKEY key);                  /* 452 */

#if !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VKBCORE_H */

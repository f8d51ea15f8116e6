/*
 * vkbplatform.h - the operating-system services that vkbcore calls.
 *
 * On Windows this header is nothing but the platform's own SDK header. Everywhere else it
 * declares libvkbplatform, a small stand-in written for this library: the same names, types
 * and contracts, for the services the library and its clients actually use, so that the
 * library, its clients and its tests compile unchanged against either.
 *
 * Each function's comment states the stand-in's contract where it is narrower than, or
 * chooses among, the platform's documented behaviours. Everything here is callable from C.
 */
#ifndef VKBPLATFORM_H
#define VKBPLATFORM_H

#if defined(_WIN32)

#include <process.h>
#include <windows.h>
#define VKB_PATH_SEPARATOR '\\'

#else /* the stand-in */

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VKB_PATH_SEPARATOR '/'

/* ---- Types ------------------------------------------------------------------------------ */

#if defined(__i386__)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
#define CALLBACK WINAPI
#define VKB_PLATFORM_API __attribute__((visibility("default")))

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int BOOL;
typedef char CHAR;
typedef int16_t SHORT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD REGSAM;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;

typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HHOOK__* HHOOK;
typedef struct HKEY__* HKEY;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef HANDLE HGLOBAL;
typedef INT_PTR(WINAPI* FARPROC)(void);

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define MAX_PATH 260

#define LOWORD(value) ((WORD)(((DWORD_PTR)(value)) & 0xFFFF))
#define HIWORD(value) ((WORD)((((DWORD_PTR)(value)) >> 16) & 0xFFFF))
#define MAKEINTRESOURCEA(number) ((LPSTR)((ULONG_PTR)((WORD)(number))))
#define IS_INTRESOURCE(value) ((((ULONG_PTR)(value)) >> 16) == 0)

/* ---- Threads and atomic counters -------------------------------------------------------- */

/* The kernel's id of the calling thread; never 0. Ids of ended threads may come back. */
VKB_PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);

static inline LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, 0, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

/* Critical sections are recursive, as the platform's are: the owning thread may enter again
 * and must leave as often as it entered. */
typedef struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

VKB_PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
VKB_PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
VKB_PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
VKB_PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
VKB_PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);

/* ---- Events, waits and threads --------------------------------------------------------- */

typedef struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

/* Events and threads are reached through handles that stay valid until closed. A handle
 * value is never handed out again, so a closed or made-up handle fails (FALSE, WAIT_FAILED)
 * instead of naming another object. Security attributes are ignored. */

/* Only unnamed events: a name fails (null). */
VKB_PLATFORM_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset,
                                            BOOL initialState, LPCSTR name);
VKB_PLATFORM_API BOOL WINAPI SetEvent(HANDLE event);
VKB_PLATFORM_API BOOL WINAPI ResetEvent(HANDLE event);

/* Waits on an event or a thread, for at most the timeout in milliseconds (INFINITE: no
 * limit; 0: only tests). A successful wait on an auto-reset event resets it. A thread's
 * handle is signalled once the thread has ended, its thread-exit clean-up included (its
 * windows and its queue are gone by then), and stays waitable until it is closed. */
VKB_PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);

/* Closing a thread's handle does not touch the thread. */
VKB_PLATFORM_API BOOL WINAPI CloseHandle(HANDLE object);

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

/* Best effort: sets the thread's nice value (IDLE 19, LOWEST 10, BELOW_NORMAL 5, NORMAL 0,
 * ABOVE_NORMAL -5, HIGHEST -10, TIME_CRITICAL -20). Raising a thread above what the process
 * may raise itself to fails, as the system refuses it. FALSE also for another value, a
 * handle that is not a thread's, and a thread that has ended. */
VKB_PLATFORM_API BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);

/* The run-time library's thread starter. Security is ignored; a stack size of 0 is the
 * default; only initFlag 0 (running at once) is provided. Returns the new thread's handle,
 * to be closed with CloseHandle, and stores its id in *threadId (when not null); 0 when no
 * thread was started. */
typedef unsigned(WINAPI* _beginthreadex_proc_type)(void* argument);
VKB_PLATFORM_API uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                          _beginthreadex_proc_type start, void* argument,
                                          unsigned initFlag, unsigned* threadId);

/* ---- Modules ---------------------------------------------------------------------------- */

/* A module handle is the dynamic loader's handle of an ELF shared object. */

/* Loads any file that is an ELF shared object, whatever its extension. A name without a
 * '/' is searched the dynamic loader's way. Null on failure. */
VKB_PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
VKB_PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);

/* By name: the named symbol defined by that very module (never one of its dependencies').
 * By ordinal (MAKEINTRESOURCEA(n)): the entry with that ordinal in the module's ordinal
 * table, an array of VKB_ORDINAL_EXPORT exported under the name VkbOrdinalExports and ended
 * by an entry with ordinal 0. Null when there is no such export. */
VKB_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);

typedef struct VKB_ORDINAL_EXPORT {
    DWORD ordinal;
    FARPROC proc;
} VKB_ORDINAL_EXPORT;
#define VKB_ORDINAL_TABLE_NAME "VkbOrdinalExports"

/* The full path of a loaded module's file (null: the program's). Returns the length copied
 * without the terminating zero; a path that does not fit is cut to size - 1 characters,
 * terminated, and size is returned. 0 on failure. */
VKB_PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
/* Only the form FROM_ADDRESS | UNCHANGED_REFCOUNT is provided: the module that holds the
 * given code or data address. */
VKB_PLATFORM_API BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module);

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/* ---- Window classes and windows --------------------------------------------------------- */

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA;

#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_VISIBLE 0x10000000L

/* Classes are named without regard to ASCII case and belong to the instance that registered
 * them; windows are made of a class named with that same instance. Window extra bytes are
 * read and written as whole pointer-sized words at offsets that are multiples of the word
 * size; at most VKB_MAX_WINDOW_EXTRA bytes. Registration fails for a name already registered
 * by the instance; unregistration fails while windows of the class exist. */
#define VKB_MAX_WINDOW_EXTRA 64
VKB_PLATFORM_API WORD WINAPI RegisterClassA(const WNDCLASSA* windowClass);
VKB_PLATFORM_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
/* Fills the procedure, extra bytes, instance and name of a registered class. */
VKB_PLATFORM_API BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* info);

/* Creates a window owned by the calling thread (which gets a message queue if it had none).
 * The thread's CBT hook, if any, is called with HCBT_CREATEWND before the window's first
 * message; then WM_NCCREATE (a zero result fails the creation) and WM_CREATE (-1 fails it)
 * are sent. Only top-level windows (no parent) are provided. Handles carry a generation
 * count, so the handle of a destroyed window does not name a later window. */
VKB_PLATFORM_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                             DWORD style, int x, int y, int width, int height,
                                             HWND parent, HMENU menu, HINSTANCE instance,
                                             LPVOID parameter);

/* Only on the owning thread. Sends WM_DESTROY and WM_NCDESTROY; from then on the handle is
 * invalid and posts to it fail. Messages that were posted to the window and not yet
 * retrieved stay in the queue: a PeekMessageA or GetMessageA whose window filter is exactly
 * this handle still retrieves them (so that an owner can reclaim what they carry), any other
 * retrieval drops them unseen. */
VKB_PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
VKB_PLATFORM_API BOOL WINAPI IsWindow(HWND window);
/* Calls proc for each window the thread owns until it returns FALSE; FALSE if the thread
 * owns none. */
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
VKB_PLATFORM_API BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
/* The owning thread's id, 0 for a handle that names no window; *processId (if not null)
 * receives the process id. */
VKB_PLATFORM_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
VKB_PLATFORM_API int WINAPI GetClassNameA(HWND window, LPSTR className, int size);
VKB_PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
/* Returns the previous value of the word. */
VKB_PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
/* WM_NCCREATE: TRUE; every other message: 0. */
VKB_PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);

/* Thread-local CBT hooks: only WH_CBT for the calling thread (threadId its own id, module
 * null) is provided, and only the HCBT_CREATEWND notification is made: wParam the new
 * window, lParam a CBT_CREATEWNDA; a nonzero result fails the creation. Only the most
 * recently set hook of the thread is called. A hook is removed on the thread that set it. */
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef struct CBT_CREATEWNDA {
    CREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDA;
#define WH_CBT 5
#define HCBT_CREATEWND 3
VKB_PLATFORM_API HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module,
                                                DWORD threadId);
VKB_PLATFORM_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);

/* ---- Messages --------------------------------------------------------------------------- */

typedef struct POINT {
    LONG x;
    LONG y;
} POINT;

typedef struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_TIMER 0x0113
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* At most this many posted messages wait in one queue; a post beyond fails. */
#define VKB_POSTED_MESSAGE_LIMIT 10000

/* Every thread gets its own queue on first need. Posted messages are retrieved in the order
 * of posting across all posters (a post that happens before another comes out first).
 * Posts fail for a destroyed window, a full queue, and (thread messages) a thread that has
 * no queue. When a thread ends, its windows are destroyed without notifications, messages
 * still sent to it return 0 to their senders, and its queue with everything in it is
 * discarded. */
VKB_PLATFORM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam);
VKB_PLATFORM_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                                LPARAM lParam);
VKB_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);

/* On the owning thread the window procedure runs inside the call. To another thread's
 * window, the caller waits until that thread has processed the message, and while waiting
 * processes the messages sent to its own thread, so two threads sending to each other do
 * not deadlock. 0 for an invalid window, and when the target thread ends or destroys the
 * window before processing the message. */
VKB_PLATFORM_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);

/* Retrieval: messages sent from other threads are processed first (inside the call, not
 * returned); then posted messages matching the filter, oldest first; then the quit message;
 * then an expired timer of the thread as WM_TIMER. A window filter retrieves the messages
 * posted to that handle; a range of 0, 0 retrieves every message number. GetMessageA waits
 * for a message and returns 0 for WM_QUIT; PeekMessageA does not wait. */
VKB_PLATFORM_API BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
VKB_PLATFORM_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                                          UINT removeFlags);
/* Calls the window procedure of msg->hwnd on its owning thread, or for WM_TIMER with a
 * procedure in lParam, that timer procedure; 0 for a message of a destroyed window. */
VKB_PLATFORM_API LRESULT WINAPI DispatchMessageA(const MSG* msg);

/* ---- Thread timers ---------------------------------------------------------------------- */

typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

/* Only thread timers (window null) are provided. With id 0, creates a timer of the calling
 * thread and returns its id, never 0 and never handed out again in this process; with the id
 * of a running timer of the calling thread, restarts that timer. An elapse of 0 is due at
 * once; above 0x7FFFFFFF it counts as 0x7FFFFFFF. The timer expires every elapse (at least a
 * millisecond) until killed; an expiry is delivered as WM_TIMER by the thread's own message
 * retrieval, after the posted messages, at most one pending at a time. */
VKB_PLATFORM_API UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
/* Kills a thread timer; unlike the platform, from any thread. Succeeds also for a timer
 * whose thread has ended (the stand-in discarded it then); fails for an unknown id. */
VKB_PLATFORM_API BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

/* Milliseconds since the system started, wrapping at 32 bits. */
VKB_PLATFORM_API DWORD WINAPI GetTickCount(void);

/* ---- Global heap ------------------------------------------------------------------------ */

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* A fixed block's handle is its address; a movable block has a separate handle and is
 * reached through GlobalLock, which counts locks (GlobalUnlock gives them back). The stand-in
 * never moves a locked block. GlobalHandle finds the handle of a block from its address and
 * fails (null) for any address that is not the start of a live block. GlobalReAlloc keeps
 * the content up to the smaller size and zero-fills growth when asked to. GlobalFree returns
 * null on success and the handle on failure. */
VKB_PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes);
VKB_PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL block);
VKB_PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL block);
VKB_PLATFORM_API HGLOBAL WINAPI GlobalHandle(LPCVOID address);
VKB_PLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
VKB_PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
VKB_PLATFORM_API size_t WINAPI GlobalSize(HGLOBAL block);

/* ---- Directory search ------------------------------------------------------------------- */

typedef struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA;

/* ---- Registry --------------------------------------------------------------------------- */

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#ifdef __cplusplus
}
#endif

#endif /* stand-in */
#endif /* VKBPLATFORM_H */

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

/* The most posted messages that wait in one queue; a post beyond fails (PostMessageA,
 * PostThreadMessageA). The stand-in's fixed limit, and the platform's default one on Windows,
 * where a machine may be set up otherwise: the library sizes its caches of call records by
 * it and relies on it for nothing else. */
#define VKB_POSTED_MESSAGE_LIMIT 10000

#if defined(_WIN32)

/* The SDK's sockets header (the byte-order functions) must come before windows.h and cannot
 * come after it: it is included first here, unless the client's own windows.h (or the old
 * sockets header, which the new one conflicts with) came before this header, in which case
 * windows.h has already declared everything declared here. */
/* clang-format off */
#if !defined(_WINDOWS_) && !defined(_WINSOCKAPI_)
#include <winsock2.h>
#endif
#include <windows.h>
#include <process.h>
/* clang-format on */
#define VKB_PATH_SEPARATOR '\\'
#define VKB_MODULE_FILE_NAME(base) base ".dll"
/* The platform's profile functions need no read scope (VkbBeginProfileRead below). */
#define VkbBeginProfileRead(file) ((void)(file), 0ull)
#define VkbEndProfileRead() ((void)0)

#else /* the stand-in */

#include <arpa/inet.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------------------------ */

#if defined(__i386__)
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
#define CALLBACK WINAPI
#define WINAPIV /* the caller removes the arguments */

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

/* ==== The stand-in's own names ============================================================ *
 *
 * Every other name in this header is the platform's. These are ours: the stand-in's limits
 * and conventions, which code built against the real platform never sees. Only
 * VKB_PATH_SEPARATOR and VKB_MODULE_FILE_NAME exist on both (on Windows at the top of this
 * header); portable code uses no other VKB_ name. The stand-in also reads one setting of its
 * own from the environment, VKB_REGISTRY (see Registry); the library reads none.
 */

#define VKB_PLATFORM_API __attribute__((visibility("default")))

#define VKB_PATH_SEPARATOR '/'
/* The file name under which a module of the stack called base is installed. */
#define VKB_MODULE_FILE_NAME(base) "lib" base ".so"

/* An ELF module's ordinal table, which GetProcAddress by ordinal reads: an array of these
 * exported under the name VKB_ORDINAL_TABLE_NAME, ended by an entry with ordinal 0. */
typedef struct VKB_ORDINAL_EXPORT {
    DWORD ordinal;
    FARPROC proc;
} VKB_ORDINAL_EXPORT;
#define VKB_ORDINAL_TABLE_NAME "VkbOrdinalExports"

/* The most window extra bytes a class may ask for (RegisterClassA). */
#define VKB_MAX_WINDOW_EXTRA 64

/* What the stand-in holds right now, for tests that check that nothing was left behind:
 * windows not yet destroyed; message queues of threads that have not ended (callerQueue: 1
 * when one of them is the calling thread's own, which lives as long as the thread); thread
 * timers not yet killed (those of ended threads too); handles of events and threads not yet
 * closed. A snapshot: other threads may change it right afterwards. */
typedef struct VKB_LIVE_OBJECTS {
    DWORD windows;
    DWORD queues;
    DWORD callerQueue;
    DWORD timers;
    DWORD handles;
} VKB_LIVE_OBJECTS;
VKB_PLATFORM_API void WINAPI VkbCountLiveObjects(VKB_LIVE_OBJECTS* counts);

/* ---- Threads and atomic counters -------------------------------------------------------- */

/* The kernel's id of the calling thread; never 0. Ids of ended threads may come back. */
VKB_PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);

static inline LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange,
                                              LONG comparand) {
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

/* Waits until one of the objects is signalled (the result is WAIT_OBJECT_0 plus its index,
 * the lowest one if several are) or a message sent from another thread waits in the calling
 * thread's queue (WAIT_OBJECT_0 plus count), for at most the timeout. The wait only reports
 * the sent message: PeekMessageA, even with PM_NOREMOVE, then answers it. Of the wake mask
 * only QS_SENDMESSAGE is provided, and only a wait for any one object (waitAll FALSE, or a
 * single object): anything else fails (WAIT_FAILED), as does an unknown handle. */
#define QS_SENDMESSAGE 0x0040u
#define MAXIMUM_WAIT_OBJECTS 64u
VKB_PLATFORM_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                        BOOL waitAll, DWORD milliseconds,
                                                        DWORD wakeMask);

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
 * table (VKB_ORDINAL_EXPORT). Null when there is no such export. */
VKB_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);

/* The full path of a loaded module's file (null: the program's). Returns the length copied
 * without the terminating zero; a path that does not fit is cut to size - 1 characters,
 * terminated, and size is returned. 0 on failure. */
VKB_PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
/* Only the forms with FROM_ADDRESS are provided: the module that holds the given code or
 * data address. Without UNCHANGED_REFCOUNT the module gets a reference of the caller's, which
 * FreeLibrary gives back. */
VKB_PLATFORM_API BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module);

/* Gives back a reference on the module and ends the calling thread, never returning into
 * the caller's code: for a thread whose body lives in the module it frees (the module may
 * be unloaded by this very call). On a thread made by _beginthreadex, the thread's body is
 * left as if it had returned, with no unwinding of its frames (no destructor of theirs
 * runs: call it with none pending), and the thread ends as after its return, its handle
 * signalled once the module's reference is given back. On any other thread it frees the
 * module and ends the thread with pthread_exit, whose unwinding passes the caller's frames:
 * there the module must outlive the call. The exit code is not kept. */
VKB_PLATFORM_API void WINAPI FreeLibraryAndExitThread(HMODULE module, DWORD exitCode)
    __attribute__((noreturn));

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

/* Every thread gets its own queue on first need. Posted messages are retrieved in the order
 * of posting across all posters (a post that happens before another comes out first).
 * Posts fail for a destroyed window, a full queue (VKB_POSTED_MESSAGE_LIMIT), and (thread
 * messages) a thread that has no queue. When a thread ends, its windows are destroyed without
 * notifications, messages still sent to it return 0 to their senders, and its queue with
 * everything in it is discarded. */
VKB_PLATFORM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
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

/* ---- Profile files ---------------------------------------------------------------------- */

/* The file format: vkbcore-profile(5) (the parser: platform/profile/profile_text.cpp).
 *
 * A file name is a path; a relative or bare name (the default profile before start-up) is
 * resolved against the current directory. A null file name names no file.
 *
 * Reads are served from a cache of parsed files, checked on every call against the file's
 * identity and change stamp, so an edit by any process or editor is seen at the next read.
 * The one edit that may go unseen: a change written through a shared memory mapping of the
 * file raises no notification of the file system, which the check watches for instead of
 * asking for the stamp on every call, so reads may go on giving the version they had until
 * the file, or its directory, is next changed otherwise (written, replaced, renamed).
 * Writes are atomic and serialised: the new text goes to a new file in the same directory
 * that then replaces the file in one rename (keeping its permission bits; through a
 * symbolic link, the link's target is replaced, except that a link in a sticky directory
 * that everyone may write, such as /tmp, is followed only where it belongs to the writer or
 * to the directory's owner, and the write fails otherwise), under an exclusive lock on the
 * companion file "<name>.lock" beside it, so concurrent writers in any threads and processes
 * lose no update and a reader sees the old file or the new one, never a torn one. A lock
 * not had within VKB_PROFILE_LOCK_WAIT fails the write. Writes change only the line they
 * concern and keep every other byte; a new key goes after the last line of its section that
 * is neither blank nor a comment, a new section at the end of the file, new lines with the
 * file's line end (that of its first line; LF for a new file). */

/* How long a write waits for the lock of its file, in milliseconds, before it fails. */
#define VKB_PROFILE_LOCK_WAIT 10000u

/* Places the value of the key, cut to size - 1 characters and terminated, and returns the
 * count placed. A missing file, section or key places the default text (null: empty) less
 * its trailing blanks. A null key lists the section's key names, a null section the file's
 * section names (each name once, in file order): each name followed by a zero, the list
 * ended by a further zero, the count without that last zero returned; a list that does not
 * fit is cut inside its last name, ended by two zeros, and size - 2 is returned. A null
 * buffer or a size of 0 places nothing and returns 0. */
VKB_PLATFORM_API DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key,
                                                       LPCSTR defaultText, LPSTR buffer, DWORD size,
                                                       LPCSTR file);
/* The value converted to an integer: leading white space skipped, one optional '+' or '-',
 * then decimal digits up to the first other character, in 32-bit arithmetic that wraps;
 * no digits (an empty value included) give 0; no other base is understood. A missing file,
 * section or key, and a null section or key, give the default value. */
VKB_PLATFORM_API UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue,
                                                   LPCSTR file);
/* Stores key=text in the section, creating the file and the section as needed; a null text
 * deletes the key, a null key deletes every section of that name; deleting what is not
 * there succeeds and writes nothing. All three null: nothing to flush, TRUE. Fails (FALSE,
 * file untouched) for a null section or file, a read-only file (also for root), a file the
 * caller may not write, and a name or text that the format could not give back: a line
 * break in any of them, ']' in the section, '=' in the key, a key that is empty or starts
 * with '[' or ';' once its blanks are ignored. */
VKB_PLATFORM_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text,
                                                        LPCSTR file);
/* Blocks are stored as text: two upper-case hexadecimal digits per byte, then the sum of the
 * bytes modulo 256 as two more. The read succeeds only when the stored text has exactly
 * 2 * size + 2 hexadecimal digits (either case) and the sum matches; otherwise it fails and
 * leaves the buffer untouched. Writing null data deletes the key. */
VKB_PLATFORM_API BOOL WINAPI GetPrivateProfileStructA(LPCSTR section, LPCSTR key, LPVOID data,
                                                      UINT size, LPCSTR file);
VKB_PLATFORM_API BOOL WINAPI WritePrivateProfileStructA(LPCSTR section, LPCSTR key, LPVOID data,
                                                        UINT size, LPCSTR file);

/* The stand-in's own addition: several reads of one file answered from one version of it.
 * Between VkbBeginProfileRead(file) and the matching VkbEndProfileRead(), the calling
 * thread's profile reads of the same file name (the same text; the pointer the begin was
 * given is taken to hold it until the end) are answered from the version
 * of the file that the begin found, checked once, present or missing; reads of other files
 * are not affected. Pairs may nest on one thread: only the outermost pins a version. A scope
 * is meant for the reads of one lookup, so that they agree with one another; a write made
 * meanwhile, by any thread or process, is seen by the first read after the scope. The begin
 * returns the number of the version the scope's reads see: one parse of the file's bytes,
 * whose number no other version ever gets in this process, so that what a caller learnt from
 * it holds while a later scope returns the same number; 0 for none (no readable file, or no
 * scope could be had: each read then checks the file). On Windows both are no-ops and the
 * begin returns 0 (see the top of this header). */
VKB_PLATFORM_API uint64_t WINAPI VkbBeginProfileRead(LPCSTR file);
VKB_PLATFORM_API void WINAPI VkbEndProfileRead(void);

/* ---- File attributes -------------------------------------------------------------------- */

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFF

/* Attributes of the file a path names (symbolic links followed), mapped from POSIX:
 * READONLY when the file has no write permission bit at all; HIDDEN when its name begins
 * with '.'; DIRECTORY for a directory; NORMAL when none of these holds. No other bit is
 * reported. INVALID_FILE_ATTRIBUTES when the file cannot be examined (missing, for one). */
VKB_PLATFORM_API DWORD WINAPI GetFileAttributesA(LPCSTR file);
/* READONLY is the one bit that can be set: with it every write permission bit is removed;
 * without it a read-only file gets the owner's write permission back (a file with any write
 * bit keeps its mode). NORMAL, ARCHIVE and DIRECTORY are accepted and have no effect (POSIX
 * keeps no archive state); HIDDEN is accepted when it agrees with the name. Any other bit,
 * or HIDDEN against the name, fails the call (FALSE) and changes nothing. Only a regular
 * file's mode is changed: for a directory the bits are accepted and change nothing (its
 * read-only attribute does not stop writes into it, its mode would); anything else fails. */
VKB_PLATFORM_API BOOL WINAPI SetFileAttributesA(LPCSTR file, DWORD attributes);

/* ---- Formatted text --------------------------------------------------------------------- */

/* The platform's formatted print: the conversions c, d, i, u, x, X and s with the flags
 * '-', '0', '#', width, precision and 'l' or 'h', as the C library formats them (the
 * platform has no floating point). Writes at most 1024 bytes, the terminating zero included,
 * as the platform does, and returns the characters placed. */
VKB_PLATFORM_API int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...)
    __attribute__((format(printf, 2, 3)));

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

/* A search lists the entries of one directory whose names match the pattern's last
 * component, in the order in which the file system lists them. The pattern's wildcards are
 * '*' (any run of characters, dots included) and '?' (any one character), matched without
 * regard to ASCII case; there are no short names, so "*.ext" matches exactly the names that
 * end in "." and ext. A pattern without a '/' searches the current directory.
 *
 * A search handle is a value from 1 to 0x7FFFFFFF, never handed out twice in a process, so
 * it survives a round trip through a 32-bit field and a closed handle names no later search.
 * FindFirstFileA returns INVALID_HANDLE_VALUE when nothing matches or the directory cannot
 * be read; FindNextFileA and FindClose fail for a handle that names no open search.
 *
 * Find data: dwFileAttributes is FILE_ATTRIBUTE_DIRECTORY for a directory, with
 * FILE_ATTRIBUTE_READONLY when the owner may not write, FILE_ATTRIBUTE_NORMAL when neither
 * applies; the times count 100 ns since 1601-01-01 UTC (creation: the birth time where the
 * file system keeps one, else the last status change); the size of a directory is 0; no
 * alternate name. An entry that vanishes while the search runs is passed over. */
VKB_PLATFORM_API HANDLE WINAPI FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
VKB_PLATFORM_API BOOL WINAPI FindNextFileA(HANDLE search, WIN32_FIND_DATAA* findData);
VKB_PLATFORM_API BOOL WINAPI FindClose(HANDLE search);

/* ---- Byte order ------------------------------------------------------------------------- */

/* htons, ntohs, htonl and ntohl, the sockets' host/network conversions, are the host's own,
 * from <arpa/inet.h> (included above): on a little-endian host they reverse the bytes. That
 * header also brings the host's socket constants, whose AF_* values need not be the
 * platform's. */

/* ---- Registry --------------------------------------------------------------------------- */

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

typedef LONG LSTATUS;

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_ALL_ACCESS 0x000F003F

/* The registry is a read-only store loaded from a text file: the file named by the
 * environment variable VKB_REGISTRY (the stand-in's own setting), else "registry.reg" beside
 * libvkbplatform.so. A missing file, one that is not a regular file, and one without a known
 * header are an empty registry. An open from a predefined key reads the file again when it
 * has changed since the last reading; an opened key keeps the contents it was opened on.
 *
 * The file format: vkbcore-registry(5) (the parser: platform/registry/registry_file.cpp).
 *
 * Opened keys are numbered upwards from 1 and never handed out twice in a process. Write
 * access is refused (ERROR_ACCESS_DENIED); a value query needs KEY_QUERY_VALUE. A null or
 * empty subkey opens a new handle to the key itself. On failure *result is set to null. */
VKB_PLATFORM_API LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                              HKEY* result);
/* A null or empty name is the default value. The type is stored when type is not null. With
 * a null data pointer, *size (when size is not null) receives the size of the data; when
 * *size is too small, ERROR_MORE_DATA with the size needed in *size and nothing in data.
 * Texts are counted with their terminating zero. reserved must be null. */
VKB_PLATFORM_API LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved,
                                                 LPDWORD type, LPBYTE data, LPDWORD size);
/* Closing a predefined key succeeds and does nothing. */
VKB_PLATFORM_API LSTATUS WINAPI RegCloseKey(HKEY key);

/* ---- Version ---------------------------------------------------------------------------- */

typedef struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

/* On Linux: the platform identifier is VER_PLATFORM_WIN32_NT, the family whose contracts
 * the stand-in follows; the major and minor versions and the build number are the first
 * three numbers of the kernel's release ("6.1.0-18-amd64": 6, 1 and 0; a number that is
 * missing is 0); szCSDVersion holds the whole release text, cut to 127 characters. FALSE
 * when dwOSVersionInfoSize is not sizeof(OSVERSIONINFOA) (148) or the kernel does not
 * answer. */
VKB_PLATFORM_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

/* ---- Sleep ------------------------------------------------------------------------------ */

/* Suspends the calling thread for at least the given number of milliseconds, or for ever for
 * 0xFFFFFFFF (INFINITE). 0 gives up the rest of the time slice and returns. */
VKB_PLATFORM_API void WINAPI Sleep(DWORD milliseconds);

/* ---- Pointer test ----------------------------------------------------------------------- */

/* TRUE when the calling process may not write every byte of the range. Answered from the
 * process's memory map, so no byte of the range is read or written and the test never
 * faults. TRUE for null and for a range that wraps around the address space; FALSE for a
 * size of 0 at any other address. The answer is a snapshot: another thread may change the
 * mapping right afterwards. */
VKB_PLATFORM_API BOOL WINAPI IsBadWritePtr(LPVOID pointer, UINT_PTR size);

#ifdef __cplusplus
}
#endif

#endif /* stand-in */
#endif /* VKBPLATFORM_H */

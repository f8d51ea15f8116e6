/*
 * vkbcore.h - the core service library of the printer input/output stack.
 *
 * One vocabulary for the stack's modules and plug-ins: threads with message loops, calls
 * marshalled onto another thread through hidden service windows, messages to contexts,
 * one-shot timers, configuration in profile files, printer address records, plug-in
 * discovery and loading, and a few platform wrappers. Every export is reachable by name and
 * by its ordinal (in the comment after each prototype). Link with -lvkbcore -lvkbplatform
 * (on Linux the platform's services come from libvkbplatform, see vkbplatform.h); the
 * program in examples/ shows the exports at work.
 *
 * What holds for every export unless its group says otherwise:
 *   - Results. SRVC_OK (0) or SRVC_FAILED (0x80000000). A failure leaves nothing made;
 *     what it writes through the caller's pointers, if anything, the export says. The
 *     library keeps no error state and writes no log; nothing is thrown across the
 *     boundary.
 *   - Threads. Any thread may call any export at any time, also before AuSrvcStartup, and
 *     also from inside a callback: the library holds none of its locks while client code
 *     runs. Client code given to the library (a call, a message handler, a timer callback)
 *     runs on one named thread and only while that thread dispatches its messages
 *     (GetMessageA or PeekMessageA, then DispatchMessageA); a thread that stops dispatching
 *     holds up everything addressed to it, and nothing else. Client code must not throw: on
 *     a worker an exception that leaves it ends the process; on a thread of the client's own
 *     it leaves through that thread's DispatchMessageA (the library's record of the call or
 *     timer is released all the same), where the platform lets it pass at all.
 *   - Ownership. What an export makes for the caller (a worker, a timer, a memory block, a
 *     critical section, an opened registry key, a plug-in slot) is the caller's until the
 *     matching export releases it. Records and buffers passed by pointer stay the caller's;
 *     the library keeps no pointer to them after the call returns.
 *   - Unloading. Start-up and shut-down do not touch workers or timers: before the library
 *     is unloaded a client stops every timer it started and destroys every worker it made.
 *     One that does not still crashes nothing: the library keeps itself loaded while it has
 *     a timer that can still expire (armed; stopped from another thread than its own, until
 *     its own thread next dispatches, or for good on Windows once that thread has ended) or
 *     a worker that runs, and unloads once the last of them is over (the timer fired or
 *     stopped, the worker destroyed or its loop ended by its client). Calling an export after
 *     unloading the library stays an error, also while it keeps itself loaded. A timer
 *     callback that throws as the last of that work leaves the library loaded for good. A
 *     thread that moved calls keeps a small cache of call records, freed when the thread
 *     ends; a thread that outlives the unload leaves it allocated (nothing runs for it
 *     later).
 *
 * The ABI, by architecture. On 32-bit Windows (i686, the reference build) every argument is
 * one 32-bit value; the exports and the callbacks are stdcall (SRVC_CALL: the callee removes
 * the arguments), but for the two marked SRVC_CDECL; the DLL exports the plain names, which
 * the import libraries reach from the decorated ones (AuSrvcStartup@0). On x86-64 (64-bit
 * Windows, and the other platforms' 64-bit builds) there is one calling convention:
 * SRVC_CALL and SRVC_CDECL are empty, and no name is decorated. There, Windows's LLP64 model
 * makes pointers and handles 64-bit while long and DWORD stay 32-bit, and the header's types
 * say which values are which:
 *   - pointer-sized (UINT_PTR, WPARAM, LPARAM, LRESULT, pointers, handles): instances; the
 *     two values of a moved call and of SrvcCallProc; a timer's id and argument; a message's
 *     WPARAM and LPARAM and a handler's result; the transport's value; the debug entry
 *     points' values and AuSrvcIsBadWritePtr's size; every handle (HWND, HMODULE, HKEY,
 *     LPCRITICAL_SECTION) and callback;
 *   - 32-bit everywhere (DWORD, UINT, INT, BOOL, SrvcResult; WORD 16-bit): thread ids and
 *     contexts, message numbers, counts, sizes and lengths of buffers, times, plug-in kinds
 *     and slots, profile integers, result codes, and every field of the public records,
 *     which keep one layout on every architecture (Auaddr 54 bytes, Nsaddr 34, SrvcPlugIn
 *     592, whose search handle stays a 32-bit field: see there).
 */
#ifndef VKBCORE_H
#define VKBCORE_H

#include <stddef.h>
#include <stdint.h>

#include "vkbplatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Conventions ========================================================================= */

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

/* SRVC_API opens the declaration of every export: on Windows the DLL's import mark for its
 * clients, a decl-specifier, so it stands first, where every compiler honours it (the
 * library itself exports what its module-definition file names, each name at its ordinal).
 * SRVC_CALL or SRVC_CDECL, right before the name, is the export's convention; SRVC_CDECL
 * marks the two exports whose callers remove the arguments. */
#if defined(_WIN32)
#if defined(VKBCORE_BUILD)
#define SRVC_API
#else
#define SRVC_API __declspec(dllimport)
#endif
#else
/* Default visibility comes from the pragma around the export declarations below. */
#define SRVC_API
#endif

typedef uint32_t SrvcResult;
#define SRVC_OK ((SrvcResult)0)
#define SRVC_FAILED ((SrvcResult)0x80000000u)

#if !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

/* ==== Library lifecycle =================================================================== *
 *
 * Start-up gives the process its main service window on the calling thread, which becomes
 * the main thread: a context that other threads reach with AuSrvcYieldToMain and by its
 * thread id. Start-up is counted: only the first call does the work, and only the shut-down
 * that matches the first start-up undoes it. Start-up is needed only for the main thread's
 * context; workers, calls and messages to workers, bindings, timers, profiles, addresses,
 * plug-ins and the utilities work without it. The default profile's path is the library's
 * directory followed by "auvdc.dat" from the first start-up on; before it, the bare name
 * "auvdc.dat" (taken from the current directory).
 */

/* First call: makes the main service window on the calling thread, empties the plug-in
 * slots (freeing nothing) and sets the default profile's path. SRVC_FAILED only when the
 * window cannot be made; the next start-up then tries again. Any later call only counts and
 * returns SRVC_OK at once, without waiting for a first start-up still under way on another
 * thread: start the library on the main thread before other threads rely on it. The main
 * thread must dispatch its messages: calls and messages to the main context run only there. */
SRVC_API SrvcResult SRVC_CALL AuSrvcStartup(void); /* 300 */

/* Always SRVC_OK. Matches one start-up; the last one frees every plug-in still in a slot,
 * takes the main context out of reach (calls, messages and AuSrvcYieldToMain fail from here
 * on) and destroys the main window. Made on the main thread, which owns that window, it
 * destroys it at once (calls still queued for it never run); made on another thread, it
 * leaves the destruction to the main thread, at that thread's next dispatch, after the calls
 * queued ahead of the shut-down (a main thread that has ended took its window with it), so
 * unload the library only once the main thread has dispatched that. An unmatched call
 * changes nothing. Workers, instance bindings and timers live on: timers keep firing on
 * their threads after it. */
SRVC_API SrvcResult SRVC_CALL AuSrvcShutdown(void); /* 301 */

/* Always 1. Moves the default profile for the whole process beside the module's file: the
 * module's directory followed by "auvdc.dat" (the first start-up calls it with the library's
 * own module). A module whose path cannot be had, or whose directory and "auvdc.dat" would
 * not fit MAX_PATH (a directory of 250 characters or more; below that the module's own file
 * name may be of any length), leaves the path as it was. Not guarded: call it before other
 * threads read profiles. */
SRVC_API DWORD SRVC_CALL AuSrvcInitializeProfile(HMODULE module); /* 350 */

/* ==== Worker threads and calls to the main thread ========================================= *
 *
 * A worker is a thread that the library starts with its own hidden service window (class
 * SRVC_WINDOW_CLASS) and runs a message loop on until it is destroyed. Its thread id is its
 * context: calls moved to it, messages sent or posted to it and timers started on it run on
 * it, one at a time, in the order in which they reach its queue. Its client may also end its
 * loop itself, with SRVC_MSG_QUIT posted to its context or the platform's WM_QUIT
 * (PostQuitMessage in its handler or a call): the worker's thread then ends as after a
 * destroy, its window gone, and it is no context from then on; it stays the caller's until
 * AuSrvcThreadDestroy, which then returns at once.
 *
 * A SrvcMessageHandler runs on the worker's thread for every message to the worker's window
 * except SRVC_MSG_CALL and WM_DESTROY (both handled by the library), broadcasts included. A
 * nonzero result is the message's result; 0 passes the message on to DefWindowProcA, whose
 * result is then the message's (so a handler cannot answer a message with 0).
 *
 * A SrvcCallProc runs as function(first, second) on the target thread; both values are
 * passed through untouched and the result is ignored. Whatever the values point to must
 * stay valid until the call has run: the caller never learns when that is, so hand over
 * ownership (the call frees what it was given) or wait for a sign from the call itself.
 */

typedef void(SRVC_CALL* SrvcCallProc)(UINT_PTR first, UINT_PTR second);
typedef LRESULT(SRVC_CALL* SrvcMessageHandler)(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);

/* Message numbers. The library's own two lie in the platform's application range (WM_APP,
 * 0x8000, to 0xBFFF): SRVC_MSG_QUIT (WM_APP + 9), posted to a worker's thread or to its
 * context (AuSrvcPostMessage), ends its message loop; SRVC_MSG_CALL (WM_APP + 10) carries a
 * library call record in lParam and is reserved to the library (AuSrvcSendMessage and
 * AuSrvcPostMessage refuse it). Free for a client's own messages to contexts: WM_USER
 * (0x0400) to 0x7FFF, and WM_APP to 0xBFFF but for those two. Below WM_USER are the
 * platform's messages, from 0xC000 up the numbers the platform registers by name. */
#define SRVC_MSG_QUIT 0x8009u
#define SRVC_MSG_CALL 0x800Au

/* The class of every service window. */
#define SRVC_WINDOW_CLASS "VKB_AVSERVICE"

/* How long AuSrvcThreadCreate waits for a new worker to be ready, and AuSrvcThreadDestroy for
 * a worker to end, in milliseconds. */
#define SRVC_THREAD_START_LIMIT 5000u
#define SRVC_THREAD_END_LIMIT 30000u

/* Starts a worker and blocks until it is ready, at most SRVC_THREAD_START_LIMIT ms. SRVC_OK:
 * *threadId is the worker's context and *window its service window (the library's: do not
 * destroy it); the handler (required) is set before the worker handles any message of the
 * caller's. SRVC_FAILED for a null handler or a null out pointer (nothing is started), and
 * when the thread cannot be started or is not ready in time (*threadId is then 0; a late
 * worker ends by itself). The worker is the caller's until AuSrvcThreadDestroy. */
SRVC_API SrvcResult SRVC_CALL AuSrvcThreadCreate(DWORD* threadId, HWND* window,
                                                 SrvcMessageHandler handler); /* 330 */

/* Always SRVC_OK: also for 0, an id that names no worker, and a worker destroyed already
 * (those do nothing). Takes the worker out of reach at once (calls and messages to its
 * context fail from here on; the instances bound to it stay bound to no context: calls by
 * them fail for good, also once the system gives its id to another thread), lets it run what
 * was queued before, and blocks until it has ended, at most SRVC_THREAD_END_LIMIT ms. Every
 * destroy of the worker blocks so, also one made while another waits for the same end.
 * Calls and posts that race the destroy and are queued behind the worker's quit are dropped
 * without running, although they returned SRVC_OK; a caller that must know uses a send,
 * which fails unless the worker's window took the message. While it waits the calling thread
 * answers messages sent to it, so a worker whose last call sends to the destroyer ends at
 * once. Called on the worker itself (from its own call or handler) it returns at once and the
 * worker ends when that dispatch returns; called by another worker, it also returns once a
 * destroy of that worker begins (two workers destroying each other both end at once). After
 * a wait that ran out the worker may still be running client code: do not free what its
 * calls use, or unload the code they run, until they have told you they are done. */
SRVC_API SrvcResult SRVC_CALL AuSrvcThreadDestroy(DWORD threadId); /* 331 */

/* Queues function(first, second) to run on the main thread when it next dispatches; never
 * waits, also when called on the main thread. SRVC_OK: queued. SRVC_FAILED: a null
 * function, no start-up (or after the last shut-down), no memory, or a full queue. */
SRVC_API SrvcResult SRVC_CALL AuSrvcYieldToMain(SrvcCallProc function, UINT_PTR first,
                                                UINT_PTR second); /* 332 */

/* ==== Contexts and messages =============================================================== *
 *
 * A context is a thread id; it takes calls and messages while it has a service window: the
 * main thread after start-up, a worker from AuSrvcThreadCreate until AuSrvcThreadDestroy (or
 * until its client ends its loop).
 * An instance is a nonzero value of the client's (a handle of one of its objects) bound to
 * one context once and for all. The exports that move a call never wait for it and never
 * learn its result: SRVC_OK means queued, behind what the context already has. Calls from
 * one thread to one context run in the order they were made.
 */

/* Always SRVC_OK: stores the calling thread's id (its context; never 0) in *context. A null
 * pointer is ignored (nothing is written, the result is still SRVC_OK). */
SRVC_API SrvcResult SRVC_CALL AuSrvcGetContext(DWORD* context); /* 335 */

/* Binds the instance to the context (0: the calling thread's) for the life of the library:
 * nothing unbinds or rebinds it. A binding to a worker ends with the worker (destroyed, or
 * its loop ended by its client): the instance is then bound to no context, calls by it fail
 * for good (also once the system gives the worker's id to another thread), and it cannot be
 * bound again. Any nonzero context is accepted, also one without a service window.
 * SRVC_FAILED for instance 0 and for an instance bound already (to the same context or
 * another, or to a worker that has ended; the first binding stays). */
SRVC_API SrvcResult SRVC_CALL AuSrvcBindInstanceToContext(UINT_PTR instance,
                                                          DWORD context); /* 336 */

/* Queues function(first, second) on the context's thread. SRVC_FAILED, with nothing queued:
 * a null function, a context without a service window (0 among them), no memory, or a
 * queue that refuses the post (full, or the window destroyed meanwhile). */
SRVC_API SrvcResult SRVC_CALL AuSrvcChangeContext(DWORD context, SrvcCallProc function,
                                                  UINT_PTR first, UINT_PTR second); /* 337 */

/* As AuSrvcChangeContext, to the context the instance is bound to; SRVC_FAILED also for an
 * instance that is not bound. */
SRVC_API SrvcResult SRVC_CALL AuSrvcChangeContextByInstance(UINT_PTR instance,
                                                            SrvcCallProc function, UINT_PTR first,
                                                            UINT_PTR second); /* 338 */

/* As AuSrvcChangeContext, to the calling thread's own context: the function runs after the
 * caller has returned to its message loop. SRVC_FAILED on a thread without a service
 * window. */
SRVC_API SrvcResult SRVC_CALL AuSrvcYield(SrvcCallProc function, UINT_PTR first,
                                          UINT_PTR second); /* 339 */

/* Sends an ordinary window message to the context's service window, where the worker's
 * handler (the main window has none: DefWindowProcA) answers it. To another thread's context
 * it blocks until that thread has processed the message, for as long as that takes; while
 * waiting, the caller answers messages sent to its own thread. To the caller's own context
 * the handler runs inside the call. The message's result is not passed back. SRVC_OK: the
 * context's service window took the message (however the handler answered). SRVC_FAILED: a
 * context without one, a window that went away before it took the message (its worker
 * ended meanwhile), and the reserved SRVC_MSG_CALL. */
SRVC_API SrvcResult SRVC_CALL AuSrvcSendMessage(DWORD context, UINT message, WPARAM wParam,
                                                LPARAM lParam); /* 333 */

/* Posts the message to the context's service window and returns; it never blocks. SRVC_OK:
 * queued. SRVC_FAILED: a context without a service window, the reserved SRVC_MSG_CALL, and
 * a post that the platform refuses (a full queue, a window destroyed meanwhile). */
SRVC_API SrvcResult SRVC_CALL AuSrvcPostMessage(DWORD context, UINT message, WPARAM wParam,
                                                LPARAM lParam); /* 334 */

/* ==== Timers ============================================================================== *
 *
 * A timer is one-shot: its callback runs once, as callback(timerId, argument), on the thread
 * that started it, when the elapse has passed and that thread dispatches its messages (a
 * thread that never dispatches never sees its timers fire, nor does one that ends first;
 * stop those to free their records). To run again, start a new timer; the callback may do
 * so. A thread's due timers wait behind every message posted to its queue: a timer fires
 * once its thread finds nothing else queued (a worker kept busy by its own AuSrvcYield
 * chain runs its due timer only when the chain ends). Timers need no start-up and outlive
 * shut-down: stop them before the library is unloaded (see Unloading at the top).
 */

typedef void(SRVC_CALL* SrvcTimerCallback)(UINT_PTR timerId, UINT_PTR argument);

/* Starts a timer on the calling thread and stores its id (never 0) in *timerId. SRVC_FAILED, with
 * nothing started and *timerId untouched: a null callback, a null timerId, no memory, or a platform
 * that gives no timer. The timer is the caller's until it fires or is stopped. */
SRVC_API SrvcResult SRVC_CALL AuSrvcTimerStart(UINT_PTR* timerId, DWORD elapse,
                                               SrvcTimerCallback callback,
                                               UINT_PTR argument); /* 321 */

/* Stops a timer from any thread. SRVC_OK: it was running and its callback will never run.
 * SRVC_FAILED: no running timer has that id (never started, stopped already, or fired: a
 * callback that stops its own id gets SRVC_FAILED). */
SRVC_API SrvcResult SRVC_CALL AuSrvcTimerStop(UINT_PTR timerId); /* 322 */

/* ==== Profiles ============================================================================ *
 *
 * Configuration values in profile files: "[section]" lines and "key=value" lines, read and
 * written through the platform's profile functions (the format, plain and scrambled, as this
 * system's platform services have it: vkbcore-profile(5)). The default profile is
 * "auvdc.dat" (see Library lifecycle);
 * a private profile is any file the caller names by its path. Texts are zero-terminated
 * 8-bit text. Any thread may read and write; a writer is not excluded between two reads.
 *
 * Reads first ask whether the file is scrambled (it holds the marker entry
 * SRVC_SCRAMBLE_MARKER_* of vkbscramble.h, which also scrambles values for producers) and,
 * if so, look up the scrambled names and unscramble the value; a file without the marker
 * reads as plain. Writes store plain text whatever the file holds. Reads report no errors:
 * a missing file, section or key gives the default. String reads place at most size - 1
 * characters and a terminating zero and return the count placed; integer reads return the
 * value (signed decimal) or the default. Writes return nonzero on success
 * and 0 on failure. The Ex reads build the section name, the Cf reads the key name, from a
 * base and a number as "%s%02d" (7 gives "07", 100 gives "100"; at most 63 characters).
 *
 * Plain and scrambled files read alike but where the scrambled format decides otherwise: a
 * missing value's default text comes from a plain file less its trailing blanks (the
 * platform trims them) and from a scrambled one whole; a null section lists a plain file's
 * sections and gives the default from a scrambled one; and a value or key list read from a
 * scrambled file is followed by zeros up to the end of the buffer, where a plain read leaves
 * the rest of the buffer as it was.
 */

/* Default-profile writes: no argument test, no attribute change (a read-only default
 * profile makes them fail); a null key deletes the section, a null text the key. */
SRVC_API BOOL SRVC_CALL AuSrvcWriteProfileInt(LPCSTR section, LPCSTR key, INT value);      /* 351 */
SRVC_API BOOL SRVC_CALL AuSrvcWriteProfileString(LPCSTR section, LPCSTR key, LPCSTR text); /* 352 */

/* Default-profile reads. */
SRVC_API INT SRVC_CALL AuSrvcGetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue); /* 353 */
SRVC_API DWORD SRVC_CALL AuSrvcGetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                                LPSTR buffer, DWORD size); /* 354 */
SRVC_API INT SRVC_CALL AuSrvcGetProfileIntEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                             INT defaultValue); /* 355 */
SRVC_API DWORD SRVC_CALL AuSrvcGetProfileStringEx(LPCSTR sectionBase, INT sectionNumber, LPCSTR key,
                                                  LPCSTR defaultText, LPSTR buffer,
                                                  DWORD size); /* 356 */

/* Always 1 (the export is spelled so). Builds in pathBuffer, which must hold MAX_PATH bytes
 * (its size is not passed), the directory of the default profile followed by fileName as
 * given (before start-up: fileName alone). A path that would not fit is left empty, which
 * the private reads take for a missing file and the private writes refuse. The third value
 * is not read. */
SRVC_API DWORD SRVC_CALL AuSrvcPrivateIntializeProfile(LPCSTR fileName, LPSTR pathBuffer,
                                                       UINT_PTR ignored); /* 364 */

/* Private-profile reads; a null key in a string read lists the section's key names, each
 * followed by a zero, the list ended by a further zero. */
SRVC_API INT SRVC_CALL AuSrvcGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue,
                                                  LPCSTR file); /* 365 */
SRVC_API DWORD SRVC_CALL AuSrvcGetPrivateProfileString(LPCSTR section, LPCSTR key,
                                                       LPCSTR defaultText, LPSTR buffer, DWORD size,
                                                       LPCSTR file); /* 366 */
SRVC_API INT SRVC_CALL AuSrvcGetPrivateProfileIntCf(LPCSTR section, LPCSTR keyBase, INT keyNumber,
                                                    INT defaultValue, LPCSTR file); /* 367 */
SRVC_API DWORD SRVC_CALL AuSrvcGetPrivateProfileStringCf(LPCSTR section, LPCSTR keyBase,
                                                         INT keyNumber, LPCSTR defaultText,
                                                         LPSTR buffer, DWORD size,
                                                         LPCSTR file); /* 368 */

/* Private-profile writes: 0, with the file untouched, for a null or empty section, key or
 * file (so they never delete a section); otherwise the file's read-only attribute is
 * cleared (its other attributes kept) and the write's own result returned. A null text
 * deletes the key. The file and its section are made as needed. */
SRVC_API BOOL SRVC_CALL AuSrvcWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text,
                                                        LPCSTR file); /* 430 */
SRVC_API BOOL SRVC_CALL AuSrvcWritePrivateProfileInt(LPCSTR section, LPCSTR key, INT value,
                                                     LPCSTR file); /* 431 */

/* A block of size bytes under a key, in the platform's text form, plain in any file. The
 * block is stored byte for byte, the padding between a structure's fields and after its last
 * included: clear a structure (memset) before filling it in, or the file holds whatever those
 * bytes held. The read fails (0, buffer untouched) when no block of exactly that size is
 * stored. Both refuse a null or empty section, key or file with 0; the write clears the
 * read-only attribute first, as the private writes do. */
SRVC_API BOOL SRVC_CALL AuSrvcGetPrivateProfileStruct(LPCSTR section, LPCSTR key, void* data,
                                                      UINT size, LPCSTR file); /* 440 */
SRVC_API BOOL SRVC_CALL AuSrvcWritePrivateProfileStruct(LPCSTR section, LPCSTR key,
                                                        const void* data, UINT size,
                                                        LPCSTR file); /* 441 */

/* ==== Addresses =========================================================================== *
 *
 * Two fixed records for network endpoints and local printer ports, owned by the caller;
 * every operation is stateless and any thread may call it. Multi-byte fields are
 * little-endian (host order on the platform), `family` included, except the port, socket
 * and host fields inside a socket address, which are in network byte order. A conversion
 * clears its whole destination before it reads the source, so source and destination must
 * be distinct records (AuSrvcMakeAddrByService excepted).
 *
 * An IPv4 endpoint in an Auaddr: addr1.family = SRVC_AF_INET, addr1.port the port and
 * addr1.portName[0..3] the host address, both in network byte order (sin_port and sin_addr
 * of the socket address), the rest zero. A local port: addr1.family =
 * SRVC_AF_LPT, addr1.port a 16-bit value, addr1.portName the port's name ("LPT1:",
 * "USB001").
 */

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

/* Socket types of AuSrvcMakeAddrByService: SRVC_SOCK_DGRAM asks for datagrams;
 * SRVC_SOCK_STREAM, as any other value, for a stream. */
#define SRVC_SOCK_STREAM 1
#define SRVC_SOCK_DGRAM 2

/* Services of AuSrvcMakeAddrByService, with the AF_INET port and the AF_IPX socket each
 * gives: SNMP: UDP 161, socket 0x900F (datagrams only); SNMP_TRAP: UDP 162, socket 0x9010
 * (datagrams only); FIXED: 47545 (0xB9B9) over UDP or TCP, socket 0xB9B9; ANY: port 0 over
 * UDP or TCP, socket 0. IPX takes datagrams only. */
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

/* The layout, checked where the header is compiled: with the language's own assertion, or,
 * in C before C11, as an array type whose size is negative when the condition fails. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || defined(_MSC_VER))
#define SRVC_LAYOUT(condition) static_assert(condition, #condition)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SRVC_LAYOUT(condition) _Static_assert(condition, #condition)
#else
#define SRVC_LAYOUT_NAMED(condition, line) typedef char SrvcLayoutCheck##line[(condition) ? 1 : -1]
#define SRVC_LAYOUT_AT(condition, line) SRVC_LAYOUT_NAMED(condition, line)
#define SRVC_LAYOUT(condition) SRVC_LAYOUT_AT(condition, __LINE__)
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
#undef SRVC_LAYOUT_AT
#undef SRVC_LAYOUT_NAMED

/* SRVC_FAILED for a null pointer (nothing written) and for a family without a conversion
 * (the destination is left all zero). Network families copy the 16 bytes of each socket
 * address; local ports keep protocol, the low 8 bits of port and the name, and come out as
 * SRVC_AF_LPT (also from SRVC_AF_1394, which an Nsaddr cannot hold). */
SRVC_API SrvcResult SRVC_CALL AuSrvcAuaddrToNsaddr(const Auaddr* source,
                                                   Nsaddr* destination); /* 427 */
SRVC_API SrvcResult SRVC_CALL AuSrvcNsaddrToAuaddr(const Nsaddr* source,
                                                   Auaddr* destination); /* 428 */

/* The family of either record's addr1 (at offset 2 in both), supported or not; 0 for null. */
SRVC_API WORD SRVC_CALL AuSrvcGetAddrID(const void* record); /* 425 */

/* The service address: destination = source (they may be one record) with the protocol and
 * the port (AF_INET) or socket (AF_IPX) of the service, in network byte order; for a local
 * port the port value becomes 0 whatever the service. Only the low 16 bits of socketType and
 * service count. SRVC_FAILED for a null pointer (nothing written) and for a family,
 * service or socket type without a row (see the service numbers above): the destination is
 * then an exact copy of the source. */
SRVC_API SrvcResult SRVC_CALL AuSrvcMakeAddrByService(DWORD socketType, DWORD service,
                                                      const Auaddr* source,
                                                      Auaddr* destination); /* 420 */

/* The sockets' host/network conversions: on the little-endian platform they reverse the
 * bytes. The word forms use the low 16 bits of their argument. */
SRVC_API WORD SRVC_CALL AuSrvcChgWordH2N(DWORD value);   /* 421 */
SRVC_API WORD SRVC_CALL AuSrvcChgWordN2H(DWORD value);   /* 422 */
SRVC_API DWORD SRVC_CALL AuSrvcChgDWordH2N(DWORD value); /* 423 */
SRVC_API DWORD SRVC_CALL AuSrvcChgDWordN2H(DWORD value); /* 424 */

/* The transport module "vkbxprt" of the stack exports its local-address operation under
 * this ordinal; AuSrvcGetLocalAddress calls it as (0, the caller's value, the record) and
 * returns its result. What it writes into the record, and what the value and the result
 * mean, are the transport's. */
#define SRVC_XPRT_LOCAL_ADDRESS_ORDINAL 170
typedef DWORD(SRVC_CALL* SrvcXprtLocalAddressProc)(DWORD reserved, UINT_PTR value, void* record);

/* Stores the low 16 bits of protocol in record->protocol and returns what the transport
 * module beside the library answers (the stand-in transport: this host's first IPv4
 * address in addr1 for TCP and UDP, SRVC_OK; SRVC_FAILED otherwise). SRVC_FAILED, with no
 * call made and the record untouched, for a null record or when the transport cannot be
 * loaded. A transport that loaded stays loaded for the life of the process. */
SRVC_API DWORD SRVC_CALL AuSrvcGetLocalAddress(DWORD protocol, UINT_PTR transportValue,
                                               Auaddr* record); /* 426 */

/* ==== Plug-ins ============================================================================ *
 *
 * Plug-in modules are found by kind (a three-letter file extension) in the library's
 * directory or a given one, loaded into numbered slots 1 to 255 with their procedures
 * resolved by name, and freed by slot. The client owns the search record and the search it
 * holds, and the module of a slot until it frees the slot; the last shut-down frees every
 * module still in a slot, and the first start-up empties the slots without freeing them.
 * Calling order: set kind, find; for each success optionally load (then free the slot
 * later) and find again (kind is 0 now) for the next match; close when done or when a find
 * fails. Searches open at the same time share one directory: the latest search start's.
 */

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

/* Every kind and the file extension it finds (three letters, no dot), in the library's order:
 * SRVC_PLUGIN_KINDS(ROW) expands to ROW(kind, "extension") for each kind in turn. */
/* clang-format off */
#define SRVC_PLUGIN_KINDS(ROW) \
    ROW(SRVC_PLUGIN_DEV, "dev") ROW(SRVC_PLUGIN_STS, "sts") ROW(SRVC_PLUGIN_JOB, "job") \
    ROW(SRVC_PLUGIN_IFO, "ifo") ROW(SRVC_PLUGIN_NET, "net") ROW(SRVC_PLUGIN_EXT, "ext") \
    ROW(SRVC_PLUGIN_NCH, "nch") ROW(SRVC_PLUGIN_OIM, "oim") ROW(SRVC_PLUGIN_NDH, "ndh") \
    ROW(SRVC_PLUGIN_WDP, "wdp") ROW(SRVC_PLUGIN_WNP, "wnp") ROW(SRVC_PLUGIN_DIF, "dif") \
    ROW(SRVC_PLUGIN_FSC, "fsc") ROW(SRVC_PLUGIN_DFP, "dfp") ROW(SRVC_PLUGIN_VDP, "vdp")
/* clang-format on */

/* The client's search record (592 bytes). Set `kind` to start a search; every find call
 * sets it to 0, so that the next call continues. `findHandle` stands for the open search, -1
 * for none: the platform's search handle where it fits 32 bits (always on 32-bit Windows),
 * otherwise a value of the library's own that names the whole handle, so only this library's
 * find and close calls are to use it. After a successful find, `path` names the match. A
 * search left open when the library is unloaded is closed then. */
typedef struct SrvcPlugIn {
    DWORD kind;
    DWORD slot;
    int32_t findHandle;
    CHAR path[MAX_PATH];
    WIN32_FIND_DATAA findData;
} SrvcPlugIn;

/* SRVC_OK: `path` names the next match (the directory, a separator, the file name). With a
 * kind set, a new search in the directory (no trailing separator; null: the library's own);
 * with kind 0, the next match of the open search (the directory is not looked at).
 * SRVC_FAILED: a null record, an unknown kind (nothing else changes), no match (findHandle
 * is -1, path holds the pattern), or no further match (the search stays open). */
SRVC_API SrvcResult SRVC_CALL AuSrvcFindPlugIn(SrvcPlugIn* record);                     /* 360 */
SRVC_API SrvcResult SRVC_CALL AuSrvcFindPlugInEx(SrvcPlugIn* record, LPCSTR directory); /* 370 */

/* 0 when the record's search was closed, -1 when there was none to close. */
SRVC_API INT SRVC_CALL AuSrvcFindPlugInClose(SrvcPlugIn* record); /* 361 */

/* Loads the module that record->path names into the lowest free slot (record->slot; 0 when
 * all 255 are taken: the module then stays loaded in no slot and nothing frees it) and
 * stores in procs[i] the address of the procedure names[i], null where it has none.
 * SRVC_OK also when procedures are missing. SRVC_FAILED for a null record and when the
 * module does not load (slot 0, procs untouched). */
SRVC_API SrvcResult SRVC_CALL AuSrvcLoadPlugIn(SrvcPlugIn* record, DWORD count, LPCSTR const* names,
                                               FARPROC* procs); /* 362 */

/* Frees the slot's module. SRVC_FAILED for an empty slot or a number outside 1 to 255. */
SRVC_API SrvcResult SRVC_CALL AuSrvcFreePlugIn(DWORD slot); /* 363 */

/* ==== Utilities =========================================================================== *
 *
 * Thin wrappers of platform services; none keeps state or takes a lock of the library.
 */

/* Zero-filled memory blocks of the global heap, the caller's until AuSrvcMemFree. Alloc
 * ignores its first value; null when no memory. ReAlloc keeps the content up to the smaller
 * size (growth is not zeroed); null for a pointer that is no block and when no memory (the
 * old block then stays valid). Free: SRVC_FAILED for a pointer that is no block (null
 * among them). */
SRVC_API void* SRVC_CALL AuSrvcMemAlloc(DWORD ignored, DWORD size); /* 310 */
SRVC_API void* SRVC_CALL AuSrvcMemReAlloc(void* block, DWORD size); /* 312 */
SRVC_API SrvcResult SRVC_CALL AuSrvcMemFree(void* block);           /* 311 */

/* Critical sections (recursive), the caller's until AuSrvcCSDelete, which must not be
 * called while any thread holds or waits for the section. Create stores the new section in
 * *variable and returns variable; null (and *variable null) when no memory, null for a null
 * variable. Delete, Enter and Leave ignore null. */
SRVC_API LPCRITICAL_SECTION* SRVC_CALL AuSrvcCSCreate(LPCRITICAL_SECTION* variable); /* 340 */
SRVC_API void SRVC_CALL AuSrvcCSDelete(LPCRITICAL_SECTION cs);                       /* 341 */
SRVC_API void SRVC_CALL AuSrvcCSEnter(LPCRITICAL_SECTION cs);                        /* 342 */
SRVC_API void SRVC_CALL AuSrvcCSLeave(LPCRITICAL_SECTION cs);                        /* 343 */

/* Registry reads with the platform's arguments passed through: SRVC_OK exactly when the
 * platform call returns 0 (its error code is not passed on; a data buffer that is too
 * small is SRVC_FAILED too). AuSrvcRegOpenKey with a null result fails and opens nothing;
 * an opened key is the caller's until AuSrvcRegCloseKey.
 * AuSrvcGetRegValue opens the subkey for reading, queries the value and closes the key. */
SRVC_API SrvcResult SRVC_CALL AuSrvcRegOpenKey(HKEY key, LPCSTR subkey, DWORD options,
                                               REGSAM access, HKEY* result); /* 450 */
SRVC_API SrvcResult SRVC_CALL AuSrvcRegQueryValue(HKEY key, LPCSTR valueName, DWORD* reserved,
                                                  DWORD* type, BYTE* data, DWORD* size); /* 451 */
SRVC_API SrvcResult SRVC_CALL AuSrvcRegCloseKey(HKEY key);                               /* 452 */
SRVC_API SrvcResult SRVC_CALL AuSrvcGetRegValue(HKEY root, LPCSTR subkey, LPCSTR valueName,
                                                DWORD* type, BYTE* data, DWORD* size); /* 434 */

/* The platform identifier and the major and minor version. SRVC_FAILED for a null pointer
 * (nothing written) or a version query that fails (all three then 0). */
SRVC_API SrvcResult SRVC_CALL AuSrvcGetOsVersion(DWORD* platformId, DWORD* major,
                                                 DWORD* minor); /* 433 */

/* Milliseconds since the system started, wrapping at 32 bits; never 0 (a reading of 0 is
 * given as 1). */
SRVC_API DWORD SRVC_CALL AuSrvcGetTickCount(void); /* 435 */

/* Blocks the calling thread for at least the given milliseconds (no messages are
 * dispatched meanwhile); 0 returns at once, keeping the rest of the time slice. */
SRVC_API void SRVC_CALL AuSrvcSleep(DWORD milliseconds); /* 436 */

/* 1 when the process may not write every byte of the range, null included; 0 when it may.
 * A snapshot: another thread may change the mapping right afterwards. */
SRVC_API BOOL SRVC_CDECL AuSrvcIsBadWritePtr(void* pointer, UINT_PTR size); /* 410 */

/* Debug entry points, kept for the modules that call them: they do nothing, and
 * AuSrvcGetDebugLevel is always 0. AuSrvcAssert and AuSrvcDebugSetModuleName are one entry
 * point. */
SRVC_API void SRVC_CALL AuSrvcAssert(UINT_PTR, UINT_PTR, UINT_PTR);             /* 390 */
SRVC_API void SRVC_CDECL AuSrvcDebugTraceX(UINT_PTR first, ...);                /* 391 */
SRVC_API void SRVC_CALL AuSrvcDebugSetModuleID(UINT_PTR, UINT_PTR, UINT_PTR);   /* 392 */
SRVC_API void SRVC_CALL AuSrvcDebugSetModuleName(UINT_PTR, UINT_PTR, UINT_PTR); /* 393 */
SRVC_API WORD SRVC_CALL AuSrvcGetDebugLevel(void);                              /* 394 */

#if !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VKBCORE_H */

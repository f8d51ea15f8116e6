/*
 * A client as Microsoft's compiler builds one: compiled for the MSVC ABI from the public
 * header alone, without a C run time (its own entry point, the system's calls only), and
 * linked by Microsoft's linker against vkbcore.lib, or against an import library that binds
 * every export by ordinal (msvc_client.sh builds both). It starts the library, makes a worker,
 * moves a call to it that yields back to the main thread, runs a timer, writes and reads a
 * private profile, destroys the worker and shuts down. Every export is called through
 * VkbCallChecked (msvc_call_checked.h), which sees where the stack pointer is after the call
 * and whether the registers a callee keeps were kept: on i686 an export must remove exactly
 * its arguments (stdcall), or none (cdecl); on x86-64, where there is one convention, none,
 * and the vector registers it keeps are checked too. It prints one line per call and exits
 * with the number of failed checks.
 */
#include <stdint.h>

#include "msvc_call_checked.h"
#include "vkbcore.h"

static volatile LONG Failures;

/* ---- Output, without a C run time ------------------------------------------------------- */

static void Print(const char* text) {
    DWORD length = 0;
    DWORD written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static void PrintNumber(uint32_t value) {
    char digits[16];
    int at = 15;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Print(&digits[at]);
}

static void Check(int holds, const char* what) {
    if (!holds) {
        InterlockedIncrement(&Failures);
        Print("FAILED: ");
        Print(what);
        Print("\n");
    }
}

static int SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* ---- Calls through the checker ---------------------------------------------------------- */

enum { STDCALL, CDECL_CALL };

static uint32_t Call(const char* name, const void* function, int convention, uint32_t count,
                     const UINT_PTR* arguments) {
    int32_t change = 0;
    int32_t registersKept = 0;
    const int32_t expected = convention == STDCALL ? 0 : VkbCallerRemovedBytes(count);
    uint32_t result = VkbCallChecked(function, arguments, count, &change, &registersKept);
    Print(name);
    Print(": result ");
    PrintNumber(result);
    Print(change == expected ? ", stack as it was" : ", STACK MOVED");
    Print(registersKept ? ", registers kept\n" : ", REGISTERS CHANGED\n");
    Check(change == expected && registersKept, name);
    return result;
}

#define CALL0(name) Call(#name, (const void*)&name, STDCALL, 0, NULL)
#define CALL(name, ...)                                                                            \
    Call(#name, (const void*)&name, STDCALL, sizeof((UINT_PTR[]){__VA_ARGS__}) / sizeof(UINT_PTR), \
         (const UINT_PTR[]){__VA_ARGS__})
#define CALL_CDECL(name, ...)                   \
    Call(#name, (const void*)&name, CDECL_CALL, \
         sizeof((UINT_PTR[]){__VA_ARGS__}) / sizeof(UINT_PTR), (const UINT_PTR[]){__VA_ARGS__})

/* ---- What runs on the worker and on the main thread ------------------------------------- */

static DWORD MainThread;
static volatile DWORD WorkerThread;
static volatile LONG BackOnMain;
static volatile LONG TimerFired;
static volatile UINT_PTR TimerIdSeen;

static LRESULT SRVC_CALL WorkerHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

static void SRVC_CALL OnMain(UINT_PTR first, UINT_PTR second) {
    Check(GetCurrentThreadId() == MainThread, "the yielded call runs on the main thread");
    Check(first == 3 && second == 4, "the yielded call gets its two values");
    InterlockedExchange(&BackOnMain, 1);
}

static void SRVC_CALL OnWorker(UINT_PTR first, UINT_PTR second) {
    WorkerThread = GetCurrentThreadId();
    Check(first == 1 && second == 2, "the moved call gets its two values");
    Check(CALL(AuSrvcYieldToMain, (UINT_PTR)OnMain, 3, 4) == SRVC_OK, "yield to main");
}

static void SRVC_CALL OnTimer(UINT_PTR timerId, UINT_PTR argument) {
    Check(GetCurrentThreadId() == MainThread, "the timer fires on the thread that started it");
    Check(argument == 5, "the timer gets its argument");
    TimerIdSeen = timerId;
    InterlockedExchange(&TimerFired, 1);
}

/* Dispatches the main thread's messages until *flag is set, for at most ten seconds. */
static int PumpUntil(volatile LONG* flag) {
    const DWORD start = GetTickCount();
    while (*flag == 0) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        if (*flag != 0) {
            break;
        }
        if (GetTickCount() - start > 10000) {
            return 0;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    return 1;
}

/* ---- The client ------------------------------------------------------------------------- */

static void Profile(void) {
    char path[MAX_PATH + 32];
    DWORD length = GetTempPathA(MAX_PATH, path);
    const char* name = "vkbmsvcclient.ini";
    Check(length > 0 && length < MAX_PATH, "a temporary directory");
    for (DWORD i = 0; name[i] != '\0'; ++i) {
        path[length++] = name[i];
    }
    path[length] = '\0';
    DeleteFileA(path);
    Check(CALL(AuSrvcWritePrivateProfileString, (UINT_PTR) "Client", (UINT_PTR) "Name",
               (UINT_PTR) "msvc", (UINT_PTR)path) != 0,
          "the profile write");
    Check(CALL(AuSrvcWritePrivateProfileInt, (UINT_PTR) "Client", (UINT_PTR) "Copies", 3,
               (UINT_PTR)path) != 0,
          "the integer write");
    char value[16];
    Check(CALL(AuSrvcGetPrivateProfileString, (UINT_PTR) "Client", (UINT_PTR) "Name", (UINT_PTR) "",
               (UINT_PTR)value, sizeof(value), (UINT_PTR)path) == 4 &&
              SameText(value, "msvc"),
          "the profile read gives back what was written");
    Check(CALL(AuSrvcGetPrivateProfileInt, (UINT_PTR) "client", (UINT_PTR) "copies", 0,
               (UINT_PTR)path) == 3,
          "the integer read gives back what was written");
    DeleteFileA(path);
}

void __cdecl ClientMain(void) {
    MainThread = GetCurrentThreadId();
    for (uint32_t i = 0; i < VkbConventionBreakerCount; i++) {
        int32_t change = 0;
        int32_t registersKept = 1;
        VkbCallChecked((const void*)VkbConventionBreakers[i], NULL, 0, &change, &registersKept);
        Check(change == 0 && !registersKept,
              "the checker sees a callee that changes kept registers");
    }
    Check(CALL0(AuSrvcStartup) == SRVC_OK, "start-up");

    DWORD worker = 0;
    HWND window = NULL;
    Check(CALL(AuSrvcThreadCreate, (UINT_PTR)&worker, (UINT_PTR)&window, (UINT_PTR)WorkerHandler) ==
                  SRVC_OK &&
              worker != 0 && window != NULL,
          "a worker");
    Check(CALL(AuSrvcChangeContext, worker, (UINT_PTR)OnWorker, 1, 2) == SRVC_OK,
          "a call moved to the worker");
    Check(PumpUntil(&BackOnMain), "the moved call yields back to the main thread in time");
    Check(WorkerThread == worker, "the moved call runs on the worker");

    UINT_PTR timerId = 0;
    Check(CALL(AuSrvcTimerStart, (UINT_PTR)&timerId, 50, (UINT_PTR)OnTimer, 5) == SRVC_OK,
          "a timer");
    Check(PumpUntil(&TimerFired) && TimerIdSeen == timerId, "the timer fires with its id");

    Profile();

    char block[8];
    Check(CALL_CDECL(AuSrvcIsBadWritePtr, (UINT_PTR)block, sizeof(block)) == 0,
          "a writable block is writable");
    CALL_CDECL(AuSrvcDebugTraceX, 1, 2, 3);
    Check(CALL0(AuSrvcGetTickCount) != 0, "the tick count");

    Check(CALL(AuSrvcThreadDestroy, worker) == SRVC_OK, "the worker destroyed");
    Check(CALL0(AuSrvcShutdown) == SRVC_OK, "shut-down");

    Print(Failures == 0 ? "all checks held\n" : "checks failed: ");
    if (Failures != 0) {
        PrintNumber((uint32_t)Failures);
        Print("\n");
    }
    ExitProcess((UINT)Failures);
}

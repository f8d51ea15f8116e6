/* A client of the installed library in C, built with pkg-config: starts the library, runs a
 * call on the main thread, writes and reads a profile value and a value of the default
 * profile (the install check runs it as a user who may write it), finds the transport beside
 * the library and shuts down. */
#include <stdio.h>
#include <string.h>
#include <vkbcore/vkbcore.h>

static DWORD ranOn = 0;

static void SRVC_CALL OnMain(UINT_PTR first, UINT_PTR second) {
    ranOn = GetCurrentThreadId();
    PostQuitMessage((int)(first + second));
}

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : "consumer.ini";
    char value[64] = "";
    char written[8] = "";
    MSG msg;
    Auaddr local;
    int onMain;
    memset(&msg, 0, sizeof(msg));
    memset(&local, 0, sizeof(local));
    if (AuSrvcStartup() != SRVC_OK || AuSrvcYieldToMain(OnMain, 40, 2) != SRVC_OK) {
        puts("the library did not start");
        return 1;
    }
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        DispatchMessageA(&msg); /* OnMain runs here, on this thread */
    }
    AuSrvcWritePrivateProfileString("Consumer", "Greeting", "hello", file);
    AuSrvcGetPrivateProfileString("Consumer", "Greeting", "", value, sizeof(value), file);
    AuSrvcWriteProfileString("Consumer", "Written", "yes");
    AuSrvcGetProfileString("Consumer", "Written", "no", written, sizeof(written));
    /* The library writes the protocol only when it has found its transport. */
    AuSrvcGetLocalAddress(SRVC_IPPROTO_TCP, 0, &local);
    AuSrvcShutdown();

    onMain = ranOn == GetCurrentThreadId() && msg.wParam == 42;
    printf("call on the main thread: %s\n", onMain ? "yes" : "no");
    printf("profile value: %s\n", value);
    printf("default profile written: %s\n", written);
    printf("transport found: %s\n", local.protocol == SRVC_IPPROTO_TCP ? "yes" : "no");
    return onMain && strcmp(value, "hello") == 0 && strcmp(written, "yes") == 0 &&
                   local.protocol == SRVC_IPPROTO_TCP
               ? 0
               : 1;
}

// The library at work: a client starts the library on its main thread, yields calls to
// that thread from another thread, and runs its own message loop until the last call asks
// it to stop; then it shuts the library down.
#include <stdio.h>

#include <thread>

#include "vkbcore.h"

namespace {

DWORD MainThread = 0;

void SRVC_CALL Greet(UINT_PTR number, UINT_PTR from) {
    printf("call %lu from thread %lu runs on the main thread %lu: %s\n",
           static_cast<unsigned long>(number), static_cast<unsigned long>(from),
           static_cast<unsigned long>(GetCurrentThreadId()),
           GetCurrentThreadId() == MainThread ? "yes" : "NO");
}

void SRVC_CALL Finish(UINT_PTR, UINT_PTR) {
    printf("last call: leaving the message loop\n");
    PostQuitMessage(0);
}

}  // namespace

int main() {
    MainThread = GetCurrentThreadId();
    if (AuSrvcStartup() != SRVC_OK) {
        fprintf(stderr, "start-up failed\n");
        return 1;
    }
    printf("library started on thread %lu\n", static_cast<unsigned long>(MainThread));

    std::thread client([] {
        DWORD self = GetCurrentThreadId();
        for (UINT_PTR n = 1; n <= 3; ++n) {
            AuSrvcYieldToMain(Greet, n, self);
        }
        AuSrvcYieldToMain(Finish, 0, 0);
    });

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    client.join();

    AuSrvcShutdown();
    printf("library shut down\n");
    return 0;
}

// The library at work, as one module of the stack uses it: it starts the library on its
// main thread, makes a worker thread, moves calls to it by context and by instance, sends it
// a message, lets a one-shot timer on the main thread end the main loop, keeps a setting in
// a private profile file, and builds a printer's SNMP address. Then it cleans up.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

#include "vkbcore.h"

namespace {

constexpr UINT kStatusQuery = WM_APP + 1;
std::atomic<int> WorkerCalls{0};

void SRVC_CALL OnWorker(UINT_PTR job, UINT_PTR pages) {
    DWORD context = 0;
    AuSrvcGetContext(&context);
    printf("  worker %lu prints job %lu (%lu pages)\n", static_cast<unsigned long>(context),
           static_cast<unsigned long>(job), static_cast<unsigned long>(pages));
    ++WorkerCalls;
}

LRESULT SRVC_CALL WorkerHandler(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == kStatusQuery) {
        printf("  worker answers status query %lu on its own thread\n",
               static_cast<unsigned long>(wParam));
        return 1;
    }
    return 0;
}

void SRVC_CALL OnTimer(UINT_PTR timerId, UINT_PTR) {
    printf("timer %lu fired on the main thread: leaving the main loop\n",
           static_cast<unsigned long>(timerId));
    PostQuitMessage(0);
}

void ShowProfile() {
    // A directory of the demo's own under the system's temporary directory.
    std::error_code error;
    std::filesystem::path directory;
    std::random_device seed;
    for (int attempt = 0; attempt < 16 && directory.empty(); ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path(error) / ("vkbdemo-" + std::to_string(seed()));
        if (!error && std::filesystem::create_directory(candidate, error)) {
            directory = candidate;
        }
    }
    if (directory.empty()) {
        return;
    }
    std::string file = (directory / "printer.ini").string();
    AuSrvcWritePrivateProfileString("Printer", "Name", "Office laser", file.c_str());
    AuSrvcWritePrivateProfileInt("Printer", "Copies", 2, file.c_str());
    char name[64];
    AuSrvcGetPrivateProfileString("Printer", "Name", "none", name, sizeof(name), file.c_str());
    INT copies = AuSrvcGetPrivateProfileInt("Printer", "Copies", 1, file.c_str());
    printf("profile %s: Name=%s Copies=%d\n", file.c_str(), name, copies);
    std::filesystem::remove_all(directory, error);
}

void ShowAddress() {
    Auaddr printer = {};
    printer.addr1.family = SRVC_AF_INET;
    const BYTE host[4] = {192, 168, 1, 20};
    memcpy(printer.addr1.portName, host, sizeof(host));  // sin_addr follows the port
    Auaddr snmp;
    if (AuSrvcMakeAddrByService(SRVC_SOCK_DGRAM, SRVC_SERVICE_SNMP, &printer, &snmp) == SRVC_OK) {
        printf("SNMP address of 192.168.1.20: protocol %u, port %u\n", snmp.protocol,
               AuSrvcChgWordN2H(snmp.addr1.port));
    }
}

}  // namespace

int main() {
    if (AuSrvcStartup() != SRVC_OK) {
        fprintf(stderr, "start-up failed\n");
        return 1;
    }
    printf("library started on main thread %lu\n",
           static_cast<unsigned long>(GetCurrentThreadId()));

    DWORD worker = 0;
    HWND workerWindow = nullptr;
    if (AuSrvcThreadCreate(&worker, &workerWindow, WorkerHandler) != SRVC_OK) {
        fprintf(stderr, "no worker thread\n");
        AuSrvcShutdown();
        return 1;
    }
    printf("worker thread %lu started\n", static_cast<unsigned long>(worker));
    const UINT_PTR instance = 0x51;  // this module's printer object
    AuSrvcBindInstanceToContext(instance, worker);
    AuSrvcChangeContext(worker, OnWorker, 1, 12);
    AuSrvcChangeContextByInstance(instance, OnWorker, 2, 3);
    AuSrvcSendMessage(worker, kStatusQuery, 7, 0);  // returns once the worker has answered

    UINT_PTR timer = 0;
    AuSrvcTimerStart(&timer, 50, OnTimer, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }

    AuSrvcThreadDestroy(worker);  // returns once the worker has run its calls and ended
    printf("worker ended after %d calls\n", WorkerCalls.load());

    ShowProfile();
    ShowAddress();

    AuSrvcShutdown();
    printf("library shut down\n");
    return 0;
}

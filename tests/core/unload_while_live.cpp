// A careless client that unloads libvkbcore while a timer of its is armed or a worker of its
// runs: the library keeps itself loaded until that work is over, so the timer fires and the
// worker goes on handling messages, and then the library unloads by itself. Like a plug-in
// host, the program links only the platform (the stand-in, or on Windows the system), and
// after the unload it calls only the platform.
//   vkbunloadlive <path of libvkbcore> timer|worker
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>

#include "support/loaded_module.h"
#include "support/message_loop.h"
#include "vkbcore.h"

namespace {

using namespace std::chrono_literals;
using vkbtest::Library;
using vkbtest::LoadTheLibrary;
using vkbtest::Symbol;
using vkbtest::UnloadTheLibrary;

using TimerStartProc = SrvcResult(SRVC_CALL*)(UINT_PTR*, DWORD, SrvcTimerCallback, UINT_PTR);
using ThreadCreateProc = SrvcResult(SRVC_CALL*)(DWORD*, HWND*, SrvcMessageHandler);

constexpr UINT kPing = WM_APP + 7;

std::atomic<int> Fired{0};
std::atomic<int> Pinged{0};

void SRVC_CALL Fire(UINT_PTR, UINT_PTR) {
    Fired.fetch_add(1);
}

LRESULT SRVC_CALL CountPings(HWND, UINT message, WPARAM, LPARAM) {
    if (message == kPing) {
        Pinged.fetch_add(1);
        return 1;
    }
    return 0;
}

// How long this thread's messages are dispatched for the timer, the worker or the unload.
constexpr auto kWorkWait = 10s;

// What failed, or null.
const char* TimerLeftArmed(const char* path) {
    Library library = LoadTheLibrary(path);
    auto start = library == nullptr
                     ? nullptr
                     : reinterpret_cast<TimerStartProc>(Symbol(library, "AuSrvcTimerStart"));
    if (start == nullptr) {
        return "cannot load the library";
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue
    UINT_PTR id = 0;
    if (start(&id, 50, Fire, 0) != SRVC_OK) {
        return "no timer";
    }
    UnloadTheLibrary(library);
    if (!vkbtest::ModuleIsLoaded(path)) {
        return "unloaded with its timer armed";
    }
    if (!vkbtest::PumpUntil([] { return Fired.load() == 1; }, kWorkWait)) {
        return "the timer did not fire";
    }
    if (vkbtest::ModuleIsLoaded(path)) {
        return "still loaded once its timer has fired";
    }
    return nullptr;
}

const char* WorkerLeftRunning(const char* path) {
    Library library = LoadTheLibrary(path);
    auto create = library == nullptr
                      ? nullptr
                      : reinterpret_cast<ThreadCreateProc>(Symbol(library, "AuSrvcThreadCreate"));
    if (create == nullptr) {
        return "cannot load the library";
    }
    DWORD worker = 0;
    HWND window = nullptr;
    if (create(&worker, &window, CountPings) != SRVC_OK) {
        return "no worker";
    }
    UnloadTheLibrary(library);
    if (!vkbtest::ModuleIsLoaded(path)) {
        return "unloaded with its worker running";
    }
    // The worker still runs the library's loop and window procedure.
    if (!PostMessageA(window, kPing, 0, 0) ||
        !vkbtest::PumpUntil([] { return Pinged.load() == 1; }, kWorkWait)) {
        return "the worker did not handle a message after the unload";
    }
    // Its loop ended through the platform: the worker's end gives the library back.
    if (!PostThreadMessageA(worker, SRVC_MSG_QUIT, 0, 0)) {
        return "the worker's quit was refused";
    }
    if (!vkbtest::PumpUntil([path] { return !vkbtest::ModuleIsLoaded(path); }, kWorkWait)) {
        return "still loaded once its worker has ended";
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <libvkbcore> timer|worker\n", argv[0]);
        return 2;
    }
    const char* failure = strcmp(argv[2], "timer") == 0    ? TimerLeftArmed(argv[1])
                          : strcmp(argv[2], "worker") == 0 ? WorkerLeftRunning(argv[1])
                                                           : "unknown case";
    if (failure != nullptr) {
        fprintf(stderr, "%s: %s\n", argv[2], failure);
        return 1;
    }
    printf("%s: the library stayed loaded while its work ran, and unloaded afterwards\n", argv[2]);
    return 0;
}

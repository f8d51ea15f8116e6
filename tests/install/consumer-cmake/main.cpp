// A client of the installed library, built with its CMake package: starts the library, runs
// a call on the main thread, writes and reads a profile value, reads the default profile
// (which an install does not have) and shuts down.
#include <vkbcore/vkbcore.h>

#include <cstdio>
#include <cstring>

namespace {

DWORD ranOn = 0;

void SRVC_CALL OnMain(UINT_PTR first, UINT_PTR second) {
    ranOn = GetCurrentThreadId();
    PostQuitMessage(static_cast<int>(first + second));
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : "consumer.ini";
    if (AuSrvcStartup() != SRVC_OK || AuSrvcYieldToMain(OnMain, 40, 2) != SRVC_OK) {
        std::puts("the library did not start");
        return 1;
    }
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);  // OnMain runs here, on this thread
    }
    char value[64] = "";
    AuSrvcWritePrivateProfileString("Consumer", "Greeting", "hello", file);
    AuSrvcGetPrivateProfileString("Consumer", "Greeting", "", value, sizeof(value), file);
    const int missing = AuSrvcGetProfileInt("Consumer", "Missing", 42);
    AuSrvcShutdown();

    const bool onMain = ranOn == GetCurrentThreadId() && msg.wParam == 42;
    std::printf("call on the main thread: %s\n", onMain ? "yes" : "no");
    std::printf("profile value: %s\n", value);
    std::printf("default profile, missing key: %d\n", missing);
    return onMain && std::strcmp(value, "hello") == 0 && missing == 42 ? 0 : 1;
}

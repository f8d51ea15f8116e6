// A process that ends while its other threads still call the library: the library cannot
// choose when its client's threads stop, so nothing that they can reach may be freed under
// them as the process ends. Each scenario runs in child processes of this program (many
// times: the race is short), and each child must end normally, with its own exit code.
//   vkbprocessend <scenario> <runs>          runs the scenario in that many children
//   vkbprocessend child <scenario> <file>    one child's part (file: the profile it reads)
// Scenarios:
//   return-from-main   a balanced start-up and shut-down, then four threads post messages to
//                      contexts that change on every post (no worker, no timer) while main
//                      returns
//   exit-from-call     a worker, and four threads that move calls to the worker and the main
//                      thread and read a profile, while a call on the main thread calls exit
//   search-plugins     four threads that search a directory of plug-ins and close each
//                      search, some left open, while main returns
//
// On Windows the platform stops the other threads before it tells the library, and the
// library then frees nothing (their locks and the heap may be held by a thread stopped inside
// them): the scenarios check that it does not wait for any of that. On ELF the library's end
// runs while the other threads go on.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "support/message_loop.h"
#include "vkbcore.h"
#if !defined(_WIN32)
#include "support/child_process.h"
extern char** environ;
#endif

namespace {

using namespace std::chrono_literals;

constexpr int kCallers = 4;
constexpr auto kChildLimit = std::chrono::seconds(10);

// Set on the main thread once it is to end; the main thread's context.
std::atomic<DWORD> EndOnContext{0};

void SRVC_CALL Nothing(UINT_PTR, UINT_PTR) {
    DWORD context = 0;
    AuSrvcGetContext(&context);
    if (context == EndOnContext.load(std::memory_order_relaxed)) {
        exit(0);
    }
}

LRESULT SRVC_CALL NoHandling(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Threads that call the library for ever; the process ends under them.
template <class Body>
void StartCallers(Body body) {
    for (int n = 0; n < kCallers; ++n) {
        std::thread(body).detach();
    }
}

int ReturnFromMain() {
    if (AuSrvcStartup() != SRVC_OK) {
        return 3;
    }
    AuSrvcShutdown();
    StartCallers([] {
        for (DWORD context = 1;; ++context) {
            AuSrvcPostMessage(context, 0x8100, 0, 0);
        }
    });
    std::this_thread::sleep_for(20ms);
    return 0;
}

int ExitFromCall(const char* profile) {
    DWORD mainContext = 0;
    DWORD worker = 0;
    HWND window = nullptr;
    if (AuSrvcStartup() != SRVC_OK || AuSrvcGetContext(&mainContext) != SRVC_OK ||
        AuSrvcThreadCreate(&worker, &window, NoHandling) != SRVC_OK) {
        return 3;
    }
    std::string file = profile;
    StartCallers([=] {
        char value[32];
        while (true) {
            AuSrvcChangeContext(worker, Nothing, 0, 0);
            AuSrvcChangeContext(mainContext, Nothing, 0, 0);
            AuSrvcGetPrivateProfileString("Exit", "Key", "", value, sizeof(value), file.c_str());
        }
    });
    std::this_thread::sleep_for(20ms);
    EndOnContext.store(mainContext, std::memory_order_relaxed);
    vkbtest::PumpFor(10s);
    return 4;  // no call reached the main thread
}

// The directory of `profile` holds plug-ins of one kind (made by the parent).
int SearchPlugIns(const char* profile) {
    const std::string directory = std::filesystem::path(profile).parent_path().string();
    StartCallers([=] {
        for (bool close = false;; close = !close) {
            SrvcPlugIn record = {};
            record.kind = SRVC_PLUGIN_DEV;
            while (AuSrvcFindPlugInEx(&record, directory.c_str()) == SRVC_OK) {
            }
            if (close) {
                AuSrvcFindPlugInClose(&record);
            }
        }
    });
    std::this_thread::sleep_for(20ms);
    return 0;
}

int RunChild(const std::string& scenario, const char* profile) {
    if (scenario == "return-from-main") {
        return ReturnFromMain();
    }
    if (scenario == "exit-from-call") {
        return ExitFromCall(profile);
    }
    if (scenario == "search-plugins") {
        return SearchPlugIns(profile);
    }
    fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
}

// One child running the scenario; its exit code, or a text saying how it ended otherwise.
std::string RunOneChild(const char* self, const std::string& scenario, const std::string& profile) {
#if defined(_WIN32)
    std::string command =
        "\"" + std::string(self) + "\" child " + scenario + " \"" + profile + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return "not started";
    }
    CloseHandle(process.hThread);
    std::string outcome;
    const DWORD limit = static_cast<DWORD>(std::chrono::milliseconds(kChildLimit).count());
    if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, limit);  // the end that TerminateProcess begins
        outcome = "hung";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome = code == 0 ? "" : "exit code " + std::to_string(code);
    }
    CloseHandle(process.hProcess);
    return outcome;
#else
    const char* arguments[] = {self, "child", scenario.c_str(), profile.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, const_cast<char* const*>(arguments), environ) !=
        0) {
        return "not started";
    }
    int status = 0;
    if (!vkbtest::ReapChildBy(child, std::chrono::steady_clock::now() + kChildLimit, status)) {
        return "hung";
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return WEXITSTATUS(status) == 0 ? "" : "exit code " + std::to_string(WEXITSTATUS(status));
#endif
}

std::string SelfPath(const char* argv0) {
#if defined(_WIN32)
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string(argv0);
#else
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : path.string();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "child") == 0) {
        return RunChild(argv[2], argv[3]);
    }
    if (argc != 3 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: %s <scenario> <runs>\n", argv[0]);
        return 2;
    }
    const std::string scenario = argv[1];
    const int runs = atoi(argv[2]);

    std::error_code error;
    std::random_device seed;
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path(error) / ("vkbprocessend-" + std::to_string(seed()));
    if (error || !std::filesystem::create_directory(directory, error)) {
        return 2;
    }
    const std::string profile = (directory / "exit.ini").string();
    WritePrivateProfileStringA("Exit", "Key", "value", profile.c_str());
    for (const char* name : {"a.dev", "b.dev", "c.dev"}) {
        FILE* plugIn = fopen((directory / name).string().c_str(), "w");
        if (plugIn == nullptr) {
            return 2;
        }
        fclose(plugIn);
    }

    const std::string self = SelfPath(argv[0]);
    int failed = 0;
    for (int run = 1; run <= runs; ++run) {
        std::string outcome = RunOneChild(self.c_str(), scenario, profile);
        if (!outcome.empty()) {
            fprintf(stderr, "run %d of %s: %s\n", run, scenario.c_str(), outcome.c_str());
            ++failed;
        }
    }
    std::filesystem::remove_all(directory, error);
    printf("%s: %d of %d runs ended normally\n", scenario.c_str(), runs - failed, runs);
    return failed == 0 ? 0 : 1;
}

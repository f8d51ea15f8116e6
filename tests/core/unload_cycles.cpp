// Loads and unloads libvkbcore 1,500 times, as a plug-in host would, and checks that the
// process ends where it was after the first cycle: the same open descriptors, resident memory
// within a small bound, and the library really gone after each unload. Each cycle, on a
// thread of its own: start-up, a worker with a call, a profile read, destroy, shut-down, and
// a plug-in search that the host leaves open (the unload ends it).
//
// The program links libvkbplatform itself: the stand-in plays the operating system, which
// stays while client libraries come and go. On Windows the loader is the platform's own, the
// descriptors are the process's handles and the memory is its private bytes. The cycle runs on a
// fresh thread so that the library's per-thread state of the calling thread ends before the unload,
// as it does for a host whose worker threads end before it unloads a plug-in.
//   vkbunloadcycles <path of libvkbcore> [cycles]
#include <stdio.h>
#include <stdlib.h>
#if defined(_WIN32)
// clang-format off
#include "vkbplatform.h"  // the SDK, sockets first
#include <psapi.h>
// clang-format on
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "support/loaded_module.h"
#include "support/process_usage.h"
#include "support/sanitizers.h"
#include "vkbcore.h"

namespace {

using vkbtest::Library;
using vkbtest::LoadError;
using vkbtest::LoadTheLibrary;
using vkbtest::Symbol;
using vkbtest::UnloadTheLibrary;

using StartupProc = SrvcResult(SRVC_CALL*)(void);
using ThreadCreateProc = SrvcResult(SRVC_CALL*)(DWORD*, HWND*, SrvcMessageHandler);
using ThreadDestroyProc = SrvcResult(SRVC_CALL*)(DWORD);
using ChangeContextProc = SrvcResult(SRVC_CALL*)(DWORD, SrvcCallProc, UINT_PTR, UINT_PTR);
using ProfileIntProc = INT(SRVC_CALL*)(LPCSTR, LPCSTR, INT, LPCSTR);
using FindPlugInExProc = SrvcResult(SRVC_CALL*)(SrvcPlugIn*, LPCSTR);

struct Exports {
    StartupProc startup = nullptr;
    StartupProc shutdown = nullptr;
    ThreadCreateProc threadCreate = nullptr;
    ThreadDestroyProc threadDestroy = nullptr;
    ChangeContextProc changeContext = nullptr;
    ProfileIntProc profileInt = nullptr;
    FindPlugInExProc findPlugInEx = nullptr;

    template <class Proc>
    static bool Resolve(Library library, const char* name, Proc* proc) {
        *proc = reinterpret_cast<Proc>(Symbol(library, name));
        return *proc != nullptr;
    }

    bool ResolveAll(Library library) {
        return Resolve(library, "AuSrvcStartup", &startup) &&
               Resolve(library, "AuSrvcShutdown", &shutdown) &&
               Resolve(library, "AuSrvcThreadCreate", &threadCreate) &&
               Resolve(library, "AuSrvcThreadDestroy", &threadDestroy) &&
               Resolve(library, "AuSrvcChangeContext", &changeContext) &&
               Resolve(library, "AuSrvcGetPrivateProfileInt", &profileInt) &&
               Resolve(library, "AuSrvcFindPlugInEx", &findPlugInEx);
    }
};

// The client's code, which stays loaded: the worker's handler and the call moved to it.
LRESULT SRVC_CALL IgnoreMessages(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void SRVC_CALL MarkRun(UINT_PTR flag, UINT_PTR) {
    reinterpret_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release);
}

// One cycle's work on the calling thread; a text saying what failed, or null. The directory
// holds one plug-in of the "dev" kind.
const char* Cycle(const Exports& library, const std::string& profile,
                  const std::string& directory) {
    SrvcPlugIn search = {};
    search.kind = SRVC_PLUGIN_DEV;
    if (library.findPlugInEx(&search, directory.c_str()) != SRVC_OK) {
        return "the plug-in search found nothing";
    }
    if (library.startup() != SRVC_OK) {
        return "start-up failed";
    }
    const char* failure = nullptr;
    DWORD worker = 0;
    HWND window = nullptr;
    if (library.threadCreate(&worker, &window, IgnoreMessages) != SRVC_OK) {
        failure = "no worker";
    } else {
        std::atomic<bool> ran{false};
        if (library.changeContext(worker, MarkRun, reinterpret_cast<UINT_PTR>(&ran), 0) !=
            SRVC_OK) {
            failure = "the call was refused";
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ran.load(std::memory_order_acquire) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (!ran.load(std::memory_order_acquire)) {
                failure = "the call did not run in time";
            }
        }
        if (failure == nullptr && library.profileInt("Cycle", "Value", -1, profile.c_str()) != 7) {
            failure = "the profile read gave another value";
        }
        // Waits until the worker has ended; the call above, which may still be running on a
        // late worker, only touches `ran`, which outlives it.
        library.threadDestroy(worker);
    }
    library.shutdown();
    return failure;
}

// A directory of this run's own under the system's temporary directory; empty if none.
std::filesystem::path MakeDirectory() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; !error && attempt < 16; ++attempt) {
        std::filesystem::path candidate = base / ("vkbunload-" + std::to_string(seed()));
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <libvkbcore> [cycles]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const int cycles = argc > 2 ? atoi(argv[2]) : 1500;

    const std::filesystem::path directory = MakeDirectory();
    if (directory.empty()) {
        return 2;
    }
    const std::string profile = (directory / "cycle.ini").string();
    WritePrivateProfileStringA("Cycle", "Value", "7", profile.c_str());
    WritePrivateProfileStringA("Plug-in", "Kind", "dev",
                               (directory / "cycle.dev").string().c_str());

    long descriptorsAfterFirst = 0, residentAfterFirst = 0;
    int stillLoaded = 0, failures = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Library library = LoadTheLibrary(path);
        Exports exports;
        if (library == nullptr || !exports.ResolveAll(library)) {
            fprintf(stderr, "cycle %d: cannot load %s: %s\n", cycle, path, LoadError());
            return 1;
        }
        const char* failure = nullptr;
        std::thread([&] { failure = Cycle(exports, profile, directory.string()); }).join();
        if (failure != nullptr) {
            fprintf(stderr, "cycle %d: %s\n", cycle, failure);
            ++failures;
        }
        UnloadTheLibrary(library);
        if (vkbtest::ModuleIsLoaded(path)) {
            ++stillLoaded;  // nothing unloaded it: a later cycle would reuse its state
        }
        if (cycle == 1) {
            descriptorsAfterFirst = OpenDescriptors();
            residentAfterFirst = ResidentKiB();
        }
    }
    const long descriptors = OpenDescriptors();
    const long resident = ResidentKiB();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);

    // A leak of a few hundred bytes per cycle (a recycler's depot left behind by each unload
    // was 560) passes this bound within 1,000 cycles; the allocator's own growth stays well
    // below it (about 32 KiB measured). A leak check, not a measure of speed.
    const long boundKiB = 256;
    printf(
        "%d cycles: open descriptors %ld after the first, %ld after the last; resident "
        "memory %ld KiB after the first, %ld KiB after the last (%+ld KiB); still loaded "
        "after %d unloads\n",
        cycles, descriptorsAfterFirst, descriptors, residentAfterFirst, resident,
        resident - residentAfterFirst, stillLoaded);
    bool ok = failures == 0 && stillLoaded == 0 && descriptors == descriptorsAfterFirst;
    if (descriptors == 0 && descriptorsAfterFirst == 0) {
        printf("(the platform counts no handles here (Wine): they are not compared)\n");
    }
    if (kBuiltWithSanitizerAllocator) {
        printf(
            "(sanitizer build: its shadow memory and quarantine make resident memory no "
            "measure of leaks here; not bounded)\n");
    } else if (resident - residentAfterFirst > boundKiB) {
        printf("resident memory grew by more than %ld KiB\n", boundKiB);
        ok = false;
    }
    return ok ? 0 : 1;
}

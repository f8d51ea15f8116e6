// The library's cost over the platform's own calls, on Windows (run under Wine by
// scripts/bench.sh --win32): each export against the bare call it is built on, on the same
// thread pair, in paired runs (paired_runs.h).
//   win32_moved_call            AuSrvcChangeContext of a trivial function to a library worker,
//                               against PostMessageA of the same function and argument to a
//                               window of the worker's own thread whose procedure runs it; a
//                               batch is timed until the worker has run its last call;
//   win32_send                  AuSrvcSendMessage to the worker's context, answered by its
//                               handler, against SendMessageA to that window, answered by its
//                               procedure;
//   win32_profile_read          AuSrvcGetPrivateProfileString of one key of a 1,000-key file,
//                               against GetPrivateProfileStringA of the same key;
//   win32_profile_read_scrambled  the same read of the scrambled form of that file, against
//                               GetPrivateProfileStringA of the scrambled key in it;
//   win32_timer_start_stop      AuSrvcTimerStart and AuSrvcTimerStop of timers far in the
//                               future (all of a batch started, then all stopped), against
//                               SetTimer and KillTimer of thread timers.
// The producer (every caller here) runs on the first core of VKB_BENCH_CPUS, the worker on the
// second. Each figure is a time per operation; bench/report.py prints the ratios, above 1
// when the library is faster than the bare call, the library's overhead showing as how far
// below 1.
//
//   vkbbench_win32 [repetitions] [milliseconds per run]      defaults 7 and 200
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/win32/paired_runs.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace vkbbench {
namespace {

constexpr UINT kRunCall = WM_APP + 1;  // wParam the function, lParam its first argument
constexpr UINT kAnswer = WM_APP + 2;   // answered with 1
constexpr int kCallsPerBatch = 2000;   // below the platform's limit of posted messages
constexpr int kSendsPerBatch = 200;
constexpr int kReadsPerBatch = 200;
constexpr int kTimersPerBatch = 1000;
constexpr DWORD kFarElapse = 600000;  // ms; never reached during a run

// Calls counted on the worker; the call that completes a batch sets the event its producer
// waits on. Only the worker counts while a batch is out.
struct CallBatch {
    long count = 0;
    long target = 0;
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~CallBatch() { CloseHandle(done); }
};

void SRVC_CALL HitBatch(UINT_PTR first, UINT_PTR) {
    auto* batch = reinterpret_cast<CallBatch*>(first);
    if (++batch->count == batch->target) {
        SetEvent(batch->done);
    }
}

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCall) {
        reinterpret_cast<SrvcCallProc>(wParam)(static_cast<UINT_PTR>(lParam), 0);
        return 0;
    }
    if (message == kAnswer) {
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT SRVC_CALL AnswerHandler(HWND, UINT message, WPARAM, LPARAM) {
    return message == kAnswer ? 1 : 0;
}

// Posts until the platform accepts, for at most kGiveUpAfterMs: a producer that runs ahead of
// its consumer meets the queue's limit now and then.
template <class Post>
bool PostUntilAccepted(Post post) {
    const ULONGLONG deadline = GetTickCount64() + kGiveUpAfterMs;
    while (!post()) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        SwitchToThread();
    }
    return true;
}

// The worker: a library worker thread pinned to the consumer core, and a bare window made on
// that same thread, whose messages the worker's own loop dispatches.
class Worker {
  public:
    explicit Worker(int cpu) {
        if (AuSrvcThreadCreate(&context_, &serviceWindow_, AnswerHandler) != SRVC_OK) {
            context_ = 0;
            return;
        }
        Setup setup{cpu, nullptr, CreateEventA(nullptr, FALSE, FALSE, nullptr)};
        if (AuSrvcChangeContext(context_, SetUpOnWorker, reinterpret_cast<UINT_PTR>(&setup), 0) ==
                SRVC_OK &&
            WaitForSingleObject(setup.done, kGiveUpAfterMs) != WAIT_OBJECT_0) {
            GiveUp("the worker's set-up");
        }
        CloseHandle(setup.done);
        bareWindow_ = setup.window;
    }
    ~Worker() {
        if (context_ != 0) {
            // The bare window goes with its thread.
            AuSrvcThreadDestroy(context_);
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Ready() const { return context_ != 0 && bareWindow_ != nullptr; }
    DWORD Context() const { return context_; }
    HWND BareWindow() const { return bareWindow_; }

  private:
    struct Setup {
        int cpu;
        HWND window;
        HANDLE done;
    };
    static void SRVC_CALL SetUpOnWorker(UINT_PTR record, UINT_PTR) {
        auto* setup = reinterpret_cast<Setup*>(record);
        PinThisThread(setup->cpu);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = BareWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "vkbbench_bare";
        RegisterClassA(&windowClass);
        setup->window = CreateWindowExA(0, "vkbbench_bare", nullptr, 0, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
        SetEvent(setup->done);
    }
    DWORD context_ = 0;
    HWND serviceWindow_ = nullptr;
    HWND bareWindow_ = nullptr;
};

// A batch of calls posted by `post(batch)`, timed until the worker has run the last.
template <class Post>
int PostBatch(CallBatch& batch, Post post) {
    batch.count = 0;
    batch.target = kCallsPerBatch;
    for (int n = 0; n < kCallsPerBatch; ++n) {
        if (!PostUntilAccepted([&] { return post(&batch); })) {
            return 0;
        }
    }
    if (WaitForSingleObject(batch.done, kGiveUpAfterMs) != WAIT_OBJECT_0) {
        GiveUp("the last call of a batch");
    }
    return kCallsPerBatch;
}

// The profile files: 20 sections of 50 keys ("[SectionNN]", "KeyNNN=value-NN-NNN"), plain
// and scrambled (every name and value through the published table, and the marker entry).
class ProfileFiles {
  public:
    ProfileFiles() {
        char temp[MAX_PATH];
        char directory[MAX_PATH];
        if (GetTempPathA(sizeof(temp), temp) == 0 ||
            GetTempFileNameA(temp, "vkb", 0, directory) == 0) {
            return;
        }
        // The unique name is made as a file; a directory of that name takes its place.
        DeleteFileA(directory);
        if (!CreateDirectoryA(directory, nullptr)) {
            return;
        }
        directory_ = directory;
        plain_ = directory_ + "\\bench.ini";
        scrambled_ = directory_ + "\\bench.dat";
        std::ofstream plain(plain_, std::ios::binary);
        std::ofstream scrambled(scrambled_, std::ios::binary);
        for (int section = 0; section < 20; ++section) {
            char name[64];
            std::snprintf(name, sizeof(name), "Section%02d", section);
            plain << "[" << name << "]\r\n";
            scrambled << "[" << Scrambled(name) << "]\r\n";
            for (int key = 0; key < 50; ++key) {
                char keyName[64];
                char value[64];
                std::snprintf(keyName, sizeof(keyName), "Key%03d", key);
                std::snprintf(value, sizeof(value), "value-%02d-%03d", section, key);
                plain << keyName << "=" << value << "\r\n";
                scrambled << Scrambled(keyName) << "=" << Scrambled(value) << "\r\n";
            }
        }
        char marker[128];
        if (SrvcScrambledMarkerText(marker, sizeof(marker), "\r\n") == 0) {
            return;
        }
        scrambled << marker;
        ready_ = plain.good() && scrambled.good();
    }
    ~ProfileFiles() {
        if (!directory_.empty()) {
            DeleteFileA(plain_.c_str());
            DeleteFileA(scrambled_.c_str());
            RemoveDirectoryA(directory_.c_str());
        }
    }
    ProfileFiles(const ProfileFiles&) = delete;
    ProfileFiles& operator=(const ProfileFiles&) = delete;

    bool Ready() const { return ready_; }
    const char* Plain() const { return plain_.c_str(); }
    const char* ScrambledFile() const { return scrambled_.c_str(); }

    // The string's own zero ends the text: the substitution writes none of its own.
    static std::string Scrambled(const char* text) {
        std::string scrambled(std::strlen(text), '\0');
        SrvcScrambleText(scrambled.data(), text, static_cast<int32_t>(scrambled.size()));
        return scrambled;
    }

  private:
    std::string directory_;
    std::string plain_;
    std::string scrambled_;
    bool ready_ = false;
};

constexpr char kSection[] = "Section10";
constexpr char kKey[] = "Key025";
constexpr char kValue[] = "value-10-025";

// A batch of reads by `read(buffer)`, the last of which must have given `expected`.
template <class Read>
int ReadBatch(const char* expected, Read read) {
    char value[256];
    for (int n = 0; n < kReadsPerBatch; ++n) {
        value[0] = '\0';
        read(value);
    }
    return std::strcmp(value, expected) == 0 ? kReadsPerBatch : 0;
}

void SRVC_CALL NeverCalled(UINT_PTR, UINT_PTR) {}
VOID CALLBACK NeverCalledTimer(HWND, UINT, UINT_PTR, DWORD) {}

int LibraryTimerBatch() {
    UINT_PTR ids[kTimersPerBatch];
    for (UINT_PTR& id : ids) {
        if (AuSrvcTimerStart(&id, kFarElapse, NeverCalled, 0) != SRVC_OK) {
            return 0;
        }
    }
    for (UINT_PTR id : ids) {
        AuSrvcTimerStop(id);
    }
    return kTimersPerBatch;
}

int BareTimerBatch() {
    UINT_PTR ids[kTimersPerBatch];
    for (UINT_PTR& id : ids) {
        id = SetTimer(nullptr, 0, kFarElapse, NeverCalledTimer);
        if (id == 0) {
            return 0;
        }
    }
    for (UINT_PTR id : ids) {
        KillTimer(nullptr, id);
    }
    return kTimersPerBatch;
}

}  // namespace
}  // namespace vkbbench

int main(int argc, char** argv) {
    using namespace vkbbench;
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 7;
    const int milliseconds = argc > 2 ? std::atoi(argv[2]) : 200;
    const CpuPair cpus = OneToOneCpus();
    PinThisThread(cpus.producer);
    Worker worker(cpus.consumer);
    ProfileFiles files;
    if (repetitions <= 0 || milliseconds <= 0 || !worker.Ready() || !files.Ready()) {
        std::fprintf(stderr,
                     "vkbbench_win32: the worker or the profile files could not be made "
                     "(usage: vkbbench_win32 [repetitions] [milliseconds per run])\n");
        return 2;
    }
    const std::string scrambledSection = ProfileFiles::Scrambled(kSection);
    const std::string scrambledKey = ProfileFiles::Scrambled(kKey);
    const std::string scrambledValue = ProfileFiles::Scrambled(kValue);
    CallBatch batch;
    const DWORD context = worker.Context();
    const HWND bare = worker.BareWindow();
    std::vector<Comparison> comparisons = {
        {{"win32_moved_call/vkbcore",
          [&] {
              return PostBatch(batch, [context](CallBatch* b) {
                  return AuSrvcChangeContext(context, HitBatch, reinterpret_cast<UINT_PTR>(b), 0) ==
                         SRVC_OK;
              });
          }},
         {"win32_moved_call/bare_PostMessageA",
          [&] {
              return PostBatch(batch, [bare](CallBatch* b) {
                  return PostMessageA(bare, kRunCall, reinterpret_cast<WPARAM>(HitBatch),
                                      reinterpret_cast<LPARAM>(b)) != FALSE;
              });
          }}},
        {{"win32_send/vkbcore",
          [&] {
              for (int n = 0; n < kSendsPerBatch; ++n) {
                  if (AuSrvcSendMessage(context, kAnswer, 0, 0) != SRVC_OK) {
                      return 0;
                  }
              }
              return kSendsPerBatch;
          }},
         {"win32_send/bare_SendMessageA",
          [&] {
              for (int n = 0; n < kSendsPerBatch; ++n) {
                  if (SendMessageA(bare, kAnswer, 0, 0) != 1) {
                      return 0;
                  }
              }
              return kSendsPerBatch;
          }}},
        {{"win32_profile_read/vkbcore",
          [&] {
              return ReadBatch(kValue, [&](char(&value)[256]) {
                  AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value),
                                                files.Plain());
              });
          }},
         {"win32_profile_read/bare_GetPrivateProfileStringA",
          [&] {
              return ReadBatch(kValue, [&](char(&value)[256]) {
                  GetPrivateProfileStringA(kSection, kKey, "", value, sizeof(value), files.Plain());
              });
          }}},
        {{"win32_profile_read_scrambled/vkbcore",
          [&] {
              return ReadBatch(kValue, [&](char(&value)[256]) {
                  AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value),
                                                files.ScrambledFile());
              });
          }},
         {"win32_profile_read_scrambled/bare_GetPrivateProfileStringA",
          [&] {
              return ReadBatch(scrambledValue.c_str(), [&](char(&value)[256]) {
                  GetPrivateProfileStringA(scrambledSection.c_str(), scrambledKey.c_str(), "",
                                           value, sizeof(value), files.ScrambledFile());
              });
          }}},
        {{"win32_timer_start_stop/vkbcore", LibraryTimerBatch},
         {"win32_timer_start_stop/bare_SetTimer_KillTimer", BareTimerBatch}},
    };
    const bool ran =
        RunPairs(comparisons, repetitions, std::chrono::milliseconds(milliseconds), cpus);
    return ran ? 0 : 1;
}

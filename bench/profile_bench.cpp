// Profile reads: AuSrvcGetPrivateProfileString of one key of an unchanged 1,000-key file
// (marker test included, as every read makes it), against SimpleIni with the file loaded
// once (a lookup in memory: the floor), and inih parsing the file on every call (what a
// reader without a cache costs). The file is older than the racy-timestamp window when the
// reads are timed, so that they measure reads of a settled file; reads of a file touched
// just before each of them (younger than that window, so the cache must read it again and
// compare) are a measure of their own. QSettings, the Qt peer of these reads, is measured in
// qsettings_bench.cpp over the same file (profile_file.h).
//
// And a read right after another process has rewritten the key with a value of the same
// length (so that neither the file's size nor, within one clock tick, its time tells the
// change): only the read is timed, and it must return the new value.
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "bench/profile_file.h"

namespace vkbbench {
namespace {

void ProfileReadLibrary(benchmark::State& state) {
    ProfileFile file;
    file.Age();
    char value[256];
    for (auto _ : state) {
        AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value), file.Path());
        benchmark::DoNotOptimize(value);
    }
    if (strcmp(value, kValue) != 0) {
        state.SkipWithError("the read did not find the value");
    }
}

// The same reads within one read scope of the file, which holds them to the version the scope
// found: they make no system call, so this is what a read spends in user space (the scope's
// own check of the watch aside).
void ProfileReadInScopeLibrary(benchmark::State& state) {
    ProfileFile file;
    file.Age();
    char value[256] = {};
    VkbBeginProfileRead(file.Path());
    for (auto _ : state) {
        AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value), file.Path());
        benchmark::DoNotOptimize(value);
    }
    VkbEndProfileRead();
    if (strcmp(value, kValue) != 0) {
        state.SkipWithError("the read did not find the value");
    }
}

// Each read timed right after the file's times were set to now, with the same content.
void ProfileReadFreshLibrary(benchmark::State& state) {
    ProfileFile file;
    char value[256];
    for (auto _ : state) {
        state.PauseTiming();
        file.Touch();
        state.ResumeTiming();
        AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value), file.Path());
        benchmark::DoNotOptimize(value);
    }
    if (strcmp(value, kValue) != 0) {
        state.SkipWithError("the read did not find the value");
    }
}

void ProfileReadSimpleIni(benchmark::State& state) {
    ProfileFile file;
    CSimpleIniA ini;
    if (ini.LoadFile(file.Path()) < 0) {
        state.SkipWithError("SimpleIni could not load the file");
        return;
    }
    char value[256];
    for (auto _ : state) {
        // The same work as the platform's read: find the value, copy it out bounded.
        const char* found = ini.GetValue(kSection, kKey, "");
        snprintf(value, sizeof(value), "%s", found);
        benchmark::DoNotOptimize(value);
    }
    if (strcmp(value, kValue) != 0) {
        state.SkipWithError("SimpleIni did not find the value");
    }
}

struct InihLookup {
    char value[256];
};

int InihFind(void* user, const char* section, const char* name, const char* found) {
    if (strcasecmp(section, kSection) == 0 && strcasecmp(name, kKey) == 0) {
        snprintf(static_cast<InihLookup*>(user)->value, sizeof(InihLookup::value), "%s", found);
    }
    return 1;
}

void ProfileReadInih(benchmark::State& state) {
    ProfileFile file;
    InihLookup lookup{};
    for (auto _ : state) {
        lookup.value[0] = 0;
        ini_parse(file.Path(), InihFind, &lookup);
        benchmark::DoNotOptimize(lookup.value);
    }
    if (strcmp(lookup.value, kValue) != 0) {
        state.SkipWithError("inih did not find the value");
    }
}

// Another process (this program, started with --profile-writer <file>) that writes the key
// through the library each time it is asked to: it reads a number from its input, writes
// the value "v" followed by that number in six digits, and answers with a line.
class WriterProcess {
  public:
    explicit WriterProcess(const char* file) {
        int toChild[2], fromChild[2];
        // Close-on-exec: the child keeps only the two ends it gets as input and output, so
        // that it sees the end of its input when this object closes the other end.
        if (pipe2(toChild, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        // Everything the child needs is made before the fork: between fork and exec a child
        // of a threaded process may only make async-signal-safe calls.
        char self[4096] = {};
        ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        char option[] = "--profile-writer";
        std::string target = file;
        char* arguments[] = {self, option, target.data(), nullptr};
        pid_t child = length > 0 ? fork() : -1;
        if (child == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execv(self, arguments);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        child_ = child;
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~WriterProcess() {
        if (to_ >= 0) {
            close(to_);
        }
        if (from_ >= 0) {
            close(from_);
        }
        if (child_ > 0) {
            waitpid(child_, nullptr, 0);
        }
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // Has the writer store value number `number`; true once it has. A writer that has not
    // answered within kGiveUpAfter is stopped (and the write is false).
    bool Write(unsigned number) {
        char line[32];
        int length = snprintf(line, sizeof(line), "%u\n", number);
        if (child_ <= 0 || write(to_, line, static_cast<size_t>(length)) != length) {
            return false;
        }
        pollfd answered{from_, POLLIN, 0};
        if (poll(&answered, 1, static_cast<int>(kGiveUpAfter.count() * 1000)) != 1) {
            kill(child_, SIGKILL);
            return false;
        }
        char answer;
        return read(from_, &answer, 1) == 1 && answer == 'w';
    }

  private:
    pid_t child_ = -1;
    int to_ = -1;
    int from_ = -1;
};

std::string ValueNumber(unsigned number) {
    char value[16];
    snprintf(value, sizeof(value), "v%06u", number % 1000000);
    return value;
}

// Times read(path, value buffer) right after each write of the other process, and checks
// that it returned the value just written.
template <class Read>
void ReadsAfterWrites(benchmark::State& state, Read read) {
    ProfileFile file;
    WriterProcess writer(file.Path());
    char value[256];
    unsigned number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++number;
        bool written = writer.Write(number);
        state.ResumeTiming();
        if (!written) {
            state.SkipWithError("the writer process failed");
            break;
        }
        read(file.Path(), value);
        if (ValueNumber(number) != value) {
            state.SkipWithError("a read right after a write missed the new value");
            break;
        }
    }
}

void ProfileReadAfterWriteLibrary(benchmark::State& state) {
    ReadsAfterWrites(state, [](const char* path, char(&value)[256]) {
        AuSrvcGetPrivateProfileString(kSection, kKey, "", value, sizeof(value), path);
    });
}

void ProfileReadAfterWriteInih(benchmark::State& state) {
    ReadsAfterWrites(state, [](const char* path, char(&value)[256]) {
        InihLookup lookup{};
        ini_parse(path, InihFind, &lookup);
        snprintf(value, sizeof(value), "%s", lookup.value);
    });
}

BENCHMARK(ProfileReadLibrary)->Name("profile_read/vkbcore")->UseRealTime();
BENCHMARK(ProfileReadInScopeLibrary)->Name("profile_read_floor/read_in_scope")->UseRealTime();
BENCHMARK(ProfileReadFreshLibrary)->Name("profile_read_fresh/vkbcore")->UseRealTime();
BENCHMARK(ProfileReadSimpleIni)->Name("profile_read/simpleini_lookup")->UseRealTime();
BENCHMARK(ProfileReadInih)->Name("profile_read/inih_parse")->UseRealTime();
BENCHMARK(ProfileReadAfterWriteLibrary)->Name("profile_read_after_write/vkbcore")->UseRealTime();
BENCHMARK(ProfileReadAfterWriteInih)->Name("profile_read_after_write/inih_parse")->UseRealTime();

}  // namespace

int RunProfileWriter(const char* file) {
    char line[32];
    while (fgets(line, sizeof(line), stdin) != nullptr) {
        unsigned number = static_cast<unsigned>(strtoul(line, nullptr, 10));
        if (!AuSrvcWritePrivateProfileString(kSection, kKey, ValueNumber(number).c_str(), file)) {
            return 1;
        }
        if (fputc('w', stdout) == EOF || fflush(stdout) != 0) {
            return 1;
        }
    }
    return 0;
}

}  // namespace vkbbench

// Memory: resident memory per idle worker thread beyond its stack, and per armed timer, with
// a bare thread and Asio's steady_timer beside them for scale (an idle worker's processor
// time is idle_cost.cpp's). Prints one line per figure.
//
// Resident memory is read from /proc/self/smaps: the sum of every mapping's Rss, and of the
// mappings that hold the measured threads' stacks (found with pthread_getattr_np on each
// thread). A thread's figure is the growth of the whole process while a batch of threads
// is idle, less their stacks, divided by their number; a timer's is the growth while a
// batch of timers is armed, the caller's own record of them included (the ids for vkbcore,
// the timer objects for Asio).
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using vkbbench::LibraryWorker;

constexpr int kThreads = 100;
constexpr size_t kTimers = 100000;

struct StackRange {
    uintptr_t low = 0;
    uintptr_t high = 0;
};

StackRange StackOfThisThread() {
    pthread_attr_t attributes;
    StackRange range;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            range.low = reinterpret_cast<uintptr_t>(address);
            range.high = range.low + size;
        }
        pthread_attr_destroy(&attributes);
    }
    return range;
}

struct Resident {
    size_t total = 0;   // bytes, all mappings
    size_t stacks = 0;  // bytes, the mappings that hold one of the given stacks
};

Resident ReadResident(const std::vector<StackRange>& stacks) {
    std::ifstream smaps("/proc/self/smaps");
    Resident resident;
    std::string line;
    bool holdsStack = false;
    while (std::getline(smaps, line)) {
        unsigned long low = 0, high = 0;
        // A mapping's first line starts with its address range; its fields follow.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &low, &high) == 2) {
            holdsStack = false;
            for (const StackRange& stack : stacks) {
                holdsStack = holdsStack || (stack.low < high && stack.high > low);
            }
            continue;
        }
        unsigned long kilobytes = 0;
        if (std::sscanf(line.c_str(), "Rss: %lu kB", &kilobytes) == 1) {
            resident.total += kilobytes * 1024;
            if (holdsStack) {
                resident.stacks += kilobytes * 1024;
            }
        }
    }
    return resident;
}

struct ThreadFigure {
    double beyondStack = 0;  // bytes per thread
    double stack = 0;
};

// Runs function(argument) on the worker; a call that cannot be made ends the measurement's
// child process with a failing status, as a figure without it would mean nothing.
void RunOrFail(const LibraryWorker& worker, SrvcCallProc function, void* argument) {
    if (!worker.RunOn(function, reinterpret_cast<UINT_PTR>(argument), 0)) {
        std::fprintf(stderr, "vkbmemory: a call to a library worker was refused\n");
        std::fflush(nullptr);
        _exit(1);
    }
}

void SRVC_CALL RecordStack(UINT_PTR out, UINT_PTR) {
    *reinterpret_cast<StackRange*>(out) = StackOfThisThread();
}

ThreadFigure MeasureWorkers() {
    {
        LibraryWorker warmUp;  // one-time state: the window class, the first queue, tables
        StackRange ignored;
        RunOrFail(warmUp, RecordStack, &ignored);
    }
    Resident before = ReadResident({});
    std::vector<std::unique_ptr<LibraryWorker>> workers;
    std::vector<StackRange> stacks(kThreads);
    for (int n = 0; n < kThreads; ++n) {
        workers.push_back(std::make_unique<LibraryWorker>());
        RunOrFail(*workers.back(), RecordStack, &stacks[n]);
    }
    Resident after = ReadResident(stacks);
    workers.clear();
    return {(static_cast<double>(after.total) - before.total - after.stacks) / kThreads,
            static_cast<double>(after.stacks) / kThreads};
}

ThreadFigure MeasureBareThreads() {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    int started = 0;
    std::vector<StackRange> stacks(kThreads);
    Resident before = ReadResident({});
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            std::unique_lock<std::mutex> hold(mutex);
            stacks[n] = StackOfThisThread();
            ++started;
            wake.notify_all();
            wake.wait(hold, [&] { return stop; });
        });
    }
    {
        std::unique_lock<std::mutex> hold(mutex);
        wake.wait(hold, [&] { return started == kThreads; });
    }
    Resident after = ReadResident(stacks);
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
    }
    wake.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
    return {(static_cast<double>(after.total) - before.total - after.stacks) / kThreads,
            static_cast<double>(after.stacks) / kThreads};
}

void SRVC_CALL NeverCalled(UINT_PTR, UINT_PTR) {}

double MeasureLibraryTimers() {
    UINT_PTR warmUp = 0;
    if (AuSrvcTimerStart(&warmUp, 600000, NeverCalled, 0) == SRVC_OK) {
        AuSrvcTimerStop(warmUp);
    }
    Resident before = ReadResident({});
    std::vector<UINT_PTR> ids(kTimers);
    for (UINT_PTR& id : ids) {
        if (AuSrvcTimerStart(&id, 600000, NeverCalled, 0) != SRVC_OK) {
            return -1;
        }
    }
    Resident after = ReadResident({});
    for (UINT_PTR id : ids) {
        AuSrvcTimerStop(id);
    }
    return (static_cast<double>(after.total) - before.total) / kTimers;
}

double MeasureAsioTimers() {
    asio::io_context io;
    {
        asio::steady_timer warmUp(io, std::chrono::seconds(600));
        warmUp.async_wait([](const std::error_code&) {});
        warmUp.cancel();
        io.poll();
    }
    io.restart();
    Resident before = ReadResident({});
    std::vector<asio::steady_timer> timers;
    timers.reserve(kTimers);
    for (size_t n = 0; n < kTimers; ++n) {
        timers.emplace_back(io, std::chrono::seconds(600));
        timers.back().async_wait([](const std::error_code&) {});
    }
    Resident after = ReadResident({});
    for (auto& timer : timers) {
        timer.cancel();
    }
    io.poll();
    return (static_cast<double>(after.total) - before.total) / kTimers;
}

// Runs one measurement in a child process, so that each starts from the same fresh heap:
// memory that an earlier measurement freed would otherwise be reused without showing as
// growth. The parent never starts a thread, so the child may do anything. True when the
// child ended well.
template <class Measure>
bool InChild(Measure measure) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        measure();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
    bool ok = true;
    ok &= InChild([] {
        ThreadFigure worker = MeasureWorkers();
        std::printf(
            "memory per idle worker thread: %.1f KiB resident beyond its stack (its stack:"
            " %.1f KiB resident)\n",
            worker.beyondStack / 1024, worker.stack / 1024);
    });
    ok &= InChild([] {
        ThreadFigure bare = MeasureBareThreads();
        std::printf(
            "memory per bare std::thread waiting on a condition variable, for scale: %.1f"
            " KiB beyond its stack (its stack: %.1f KiB)\n",
            bare.beyondStack / 1024, bare.stack / 1024);
    });
    ok &= InChild(
        [] { std::printf("memory per armed timer: vkbcore %.0f bytes", MeasureLibraryTimers()); });
    ok &= InChild([] { std::printf(", Asio steady_timer %.0f bytes\n", MeasureAsioTimers()); });
    return ok ? 0 : 1;
}

// The idle cost: what a worker of the library takes while nothing is posted to it and no timer
// of its thread is due (none armed, or one armed far in the future), against a bare thread
// asleep on a condition variable (what a sleeping thread costs), one of each and then a
// hundred of each. Read from outside the threads,
// so that the reading wakes none of them: each thread's processor time from
// /proc/self/task/<tid>/schedstat and its context switches (every wake-up ends in one, when
// the thread sleeps again) from /proc/self/task/<tid>/status.
//
// Each thread's last work is a call (a worker's) or a hand-over (a bare thread's) that tells
// the measure its thread id. The first 100 ms after it are reported apart: the worker's loop
// spins for a few microseconds after work before it sleeps, and a thread's going to sleep is
// one context switch. Then 10 s in which every context switch is a wake-up.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using vkbbench::LibraryWorker;

constexpr auto kSettle = std::chrono::milliseconds(100);
constexpr auto kIdle = std::chrono::seconds(10);
constexpr int kMany = 100;

struct ThreadUse {
    double cpuNs = 0;
    long switches = 0;
};

// A thread's use so far; nullopt when its /proc entries cannot be read.
std::optional<ThreadUse> ReadUse(long tid) {
    ThreadUse use;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream schedstat(task + "/schedstat");
    std::ifstream status(task + "/status");
    int counts = 0;
    std::string line;
    while (std::getline(status, line)) {
        long count = 0;
        if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %ld", &count) == 1 ||
            std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %ld", &count) == 1) {
            use.switches += count;
            ++counts;
        }
    }
    if (!(schedstat >> use.cpuNs) || counts != 2) {
        return std::nullopt;
    }
    return use;
}

long ThisThreadId() {
    return static_cast<long>(syscall(SYS_gettid));
}

void SRVC_CALL RecordThreadId(UINT_PTR out, UINT_PTR) {
    *reinterpret_cast<long*>(out) = ThisThreadId();
}

// Bare threads, each asleep on a condition variable of its own between hand-overs. A
// hand-over (Poke) wakes one, which tells its id and sleeps again; it sleeps until the group
// ends (or kGiveUpAfter has passed, longer than the measure).
class BareThreads {
  public:
    explicit BareThreads(int count) : sleepers_(static_cast<size_t>(count)) {
        for (Sleeper& sleeper : sleepers_) {
            threads_.emplace_back([&sleeper] { sleeper.Run(); });
        }
    }
    ~BareThreads() {
        for (Sleeper& sleeper : sleepers_) {
            sleeper.Stop();
        }
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    // Hands thread `n` its last work and returns its id once it has done it, 0 if it did not
    // in time.
    long Poke(int n) { return sleepers_[static_cast<size_t>(n)].Poke(); }

  private:
    class Sleeper {
      public:
        void Run() {
            std::unique_lock<std::mutex> hold(mutex_);
            const auto deadline = Clock::now() + vkbbench::kGiveUpAfter;
            // The condition is looked at before the first sleep too: a hand-over made before
            // this thread got here has already been notified, to nobody.
            const auto handedOverOrStopped = [this] { return stop_ || answered_ < poked_; };
            while (wake_.wait_until(hold, deadline, handedOverOrStopped) && !stop_) {
                id_ = ThisThreadId();
                answered_ = poked_;
                told_.notify_one();
            }
        }
        long Poke() {
            std::unique_lock<std::mutex> hold(mutex_);
            ++poked_;
            wake_.notify_one();
            const bool answered = told_.wait_until(hold, Clock::now() + vkbbench::kGiveUpAfter,
                                                   [this] { return answered_ == poked_; });
            return answered ? id_ : 0;
        }
        void Stop() {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
            wake_.notify_one();
        }

      private:
        std::mutex mutex_;
        std::condition_variable wake_;
        std::condition_variable told_;
        int poked_ = 0;     // hand-overs asked for
        int answered_ = 0;  // and done
        bool stop_ = false;
        long id_ = 0;
    };
    std::vector<Sleeper> sleepers_;
    std::vector<std::thread> threads_;
};

struct GroupUse {
    ThreadUse settling;  // the kSettle after the last work, summed over the group
    ThreadUse idle;      // the kIdle after that, summed
    int threads = 0;
};

// The group's use so far, summed; a thread that cannot be read ends the measure, since a
// figure without it would be too low.
ThreadUse Sum(const std::vector<long>& ids) {
    ThreadUse sum;
    for (long id : ids) {
        std::optional<ThreadUse> use = ReadUse(id);
        if (!use) {
            std::fprintf(stderr, "vkbidle: /proc/self/task/%ld cannot be read\n", id);
            std::exit(1);
        }
        sum.cpuNs += use->cpuNs;
        sum.switches += use->switches;
    }
    return sum;
}

ThreadUse Less(ThreadUse later, ThreadUse earlier) {
    return {later.cpuNs - earlier.cpuNs, later.switches - earlier.switches};
}

// The groups' use from `start` (taken before their last work): kSettle after it, then kIdle.
std::vector<GroupUse> MeasureFrom(const std::vector<ThreadUse>& start,
                                  const std::vector<std::vector<long>>& ids) {
    std::vector<ThreadUse> settled, end;
    std::this_thread::sleep_for(kSettle);
    for (const auto& group : ids) {
        settled.push_back(Sum(group));
    }
    std::this_thread::sleep_for(kIdle);
    for (const auto& group : ids) {
        end.push_back(Sum(group));
    }
    std::vector<GroupUse> uses;
    for (size_t n = 0; n < ids.size(); ++n) {
        uses.push_back({Less(settled[n], start[n]), Less(end[n], settled[n]),
                        static_cast<int>(ids[n].size())});
    }
    return uses;
}

void Print(const char* what, const GroupUse& use) {
    const double seconds = std::chrono::duration<double>(kIdle).count();
    std::printf("  %-60s %7.1f us/s %6.2f wake-ups/s   %6.1f us %5.2f switches\n", what,
                use.idle.cpuNs / 1e3 / seconds / use.threads,
                static_cast<double>(use.idle.switches) / seconds / use.threads,
                use.settling.cpuNs / 1e3 / use.threads,
                static_cast<double>(use.settling.switches) / use.threads);
}

// The last work of an armed worker: a timer far in the future, started on the worker's
// thread, so that its loop sleeps until a due time that the measure never reaches.
struct FarTimer {
    UINT_PTR id = 0;
    bool started = false;
};

void SRVC_CALL NeverCalled(UINT_PTR, UINT_PTR) {}

void SRVC_CALL StartFarTimer(UINT_PTR out, UINT_PTR) {
    auto* timer = reinterpret_cast<FarTimer*>(out);
    timer->started = AuSrvcTimerStart(&timer->id, 600000, NeverCalled, 0) == SRVC_OK;
}

// `count` library workers, as many with a timer armed far in the future, and as many bare
// threads, all idle over the same stretch of the machine; false if one could not be made or
// reached.
bool MeasureGroups(int count, const char* suffix) {
    std::vector<std::unique_ptr<LibraryWorker>> workers;
    BareThreads bare(count);
    std::vector<long> workerIds, armedIds, bareIds;
    // Each thread's first hand-over tells its id; the second is its last work, with the
    // readings taken before it.
    for (int n = 0; n < 2 * count; ++n) {
        workers.push_back(std::make_unique<LibraryWorker>());
        long id = 0;
        if (!workers.back()->Ready() ||
            !workers.back()->RunOn(RecordThreadId, reinterpret_cast<UINT_PTR>(&id), 0)) {
            return false;
        }
        (n < count ? workerIds : armedIds).push_back(id);
    }
    for (int n = 0; n < count; ++n) {
        bareIds.push_back(bare.Poke(n));
        if (bareIds.back() == 0) {
            return false;
        }
    }
    std::vector<ThreadUse> start = {Sum(workerIds), Sum(armedIds), Sum(bareIds)};
    std::vector<FarTimer> timers(static_cast<size_t>(count));
    long ignored = 0;
    bool reached = true;
    for (int n = 0; n < 2 * count && reached; ++n) {
        reached = n < count
                      ? workers[static_cast<size_t>(n)]->RunOn(
                            RecordThreadId, reinterpret_cast<UINT_PTR>(&ignored), 0)
                      : workers[static_cast<size_t>(n)]->RunOn(
                            StartFarTimer,
                            reinterpret_cast<UINT_PTR>(&timers[static_cast<size_t>(n - count)]), 0);
    }
    for (int n = 0; n < count && reached; ++n) {
        reached = bare.Poke(n) != 0;
    }
    bool armed = reached;
    for (const FarTimer& timer : timers) {
        armed = armed && timer.started;
    }
    std::vector<GroupUse> uses;
    if (armed) {
        uses = MeasureFrom(start, {workerIds, armedIds, bareIds});
        Print((std::string("library worker") + suffix).c_str(), uses[0]);
        Print((std::string("library worker with a timer due in 10 minutes") + suffix).c_str(),
              uses[1]);
        Print((std::string("bare thread on a condition variable") + suffix).c_str(), uses[2]);
    }
    for (const FarTimer& timer : timers) {
        if (timer.started) {
            AuSrvcTimerStop(timer.id);
        }
    }
    return armed;
}

}  // namespace

int main() {
    std::printf(
        "idle cost per thread, over %lld s from %lld ms after its last work (processor time "
        "and context switches read from /proc; every switch there is a wake-up), and in the "
        "%lld ms after its last work (a spin before sleeping, and the one switch into sleep):\n",
        static_cast<long long>(kIdle.count()), static_cast<long long>(kSettle.count()),
        static_cast<long long>(kSettle.count()));
    std::fflush(stdout);
    bool ok = MeasureGroups(1, ", one") && MeasureGroups(kMany, ", each of 100");
    if (!ok) {
        std::fprintf(stderr, "vkbidle: a worker or a thread could not be made or reached\n");
    }
    return ok ? 0 : 1;
}

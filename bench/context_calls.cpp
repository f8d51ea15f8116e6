// Calls and messages to a worker through the three exports that look a context up on every
// call: AuSrvcChangeContext (the context's window in WindowTable), AuSrvcChangeContextByInstance
// (the instance's context in InstanceTable, then its window) and AuSrvcPostMessage (the window,
// then a plain post). One producer (producer and worker pinned, see OneToOneCpus) or eight
// (placed by the scheduler) post batches of a trivial call to one worker, timed until the
// worker has run the whole batch.
//
// A program of its own, one measure per run, so that two builds of the library can be run
// against each other in turn (scripts/bench-pair.sh):
//   vkbcontextcalls                      lists the measures
//   vkbcontextcalls <measure> [seconds]  runs one for about that long (default 1)
// and prints one line: the measure, calls_per_s= the calls per second (all producers
// together, until the worker has run them) and post_ns= the producers' time per call in
// nanoseconds (the export's cost on the calling thread, the queue's contention included).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace vkbbench;
using Clock = std::chrono::steady_clock;

// Calls per batch, all producers together: below the platform's limit of posted messages
// per queue, so that a batch never has to wait for room.
constexpr uint64_t kBatchCalls = 8000;
constexpr UINT kHitMessage = WM_APP + 7;  // wParam: the CallBatch

LRESULT SRVC_CALL CountHits(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != kHitMessage) {
        return 0;
    }
    reinterpret_cast<CallBatch*>(wParam)->Hit();
    return 1;
}

// Where a producer posts to: the worker's context, and an instance bound to it.
struct Target {
    DWORD context;
    UINT_PTR instance;
};

using PostFunction = bool (*)(const Target&, CallBatch*);

bool ChangeContext(const Target& target, CallBatch* batch) {
    auto record = reinterpret_cast<UINT_PTR>(batch);
    return PostUntilAccepted(
        [&] { return AuSrvcChangeContext(target.context, HitBatch, record, 0) == SRVC_OK; });
}

bool ChangeContextByInstance(const Target& target, CallBatch* batch) {
    auto record = reinterpret_cast<UINT_PTR>(batch);
    return PostUntilAccepted([&] {
        return AuSrvcChangeContextByInstance(target.instance, HitBatch, record, 0) == SRVC_OK;
    });
}

bool PostHitMessage(const Target& target, CallBatch* batch) {
    auto record = reinterpret_cast<WPARAM>(batch);
    return PostUntilAccepted(
        [&] { return AuSrvcPostMessage(target.context, kHitMessage, record, 0) == SRVC_OK; });
}

struct Measure {
    const char* name;
    PostFunction post;
    int producers;
};

const Measure kMeasures[] = {
    {"change_context/1", ChangeContext, 1},
    {"change_context/8", ChangeContext, 8},
    {"change_context_by_instance/1", ChangeContextByInstance, 1},
    {"change_context_by_instance/8", ChangeContextByInstance, 8},
    {"post_message/1", PostHitMessage, 1},
    {"post_message/8", PostHitMessage, 8},
};

// What one producer spent posting over the timed batches; its own cache line.
struct alignas(64) PostingTime {
    Clock::duration spent{};
    uint64_t calls = 0;
};

struct Result {
    double callsPerSecond = 0;
    double postNanoseconds = 0;
};

// Runs batches for about `seconds` after two untimed ones; false when a post was refused
// for good or the worker did not start.
bool Run(const Measure& measure, double seconds, Result* result) {
    CallBatch batch;  // outlives the worker, which may still run calls of it while it ends
    const bool alone = measure.producers == 1;
    LibraryWorker worker(alone ? OneToOneCpus().consumer : -1, CountHits);
    if (!worker.Ready()) {
        std::fprintf(stderr, "vkbcontextcalls: the worker did not start\n");
        return false;
    }
    Target target{worker.Context(), reinterpret_cast<UINT_PTR>(&batch)};
    if (AuSrvcBindInstanceToContext(target.instance, target.context) != SRVC_OK) {
        std::fprintf(stderr, "vkbcontextcalls: the instance could not be bound\n");
        return false;
    }

    const uint64_t share = kBatchCalls / static_cast<uint64_t>(measure.producers);
    std::vector<PostingTime> posting(static_cast<size_t>(measure.producers));
    std::atomic<bool> timed{false};
    // Rounds that producers have finished, written times included: the worker may run a
    // round's last call before its producer has noted the time.
    std::atomic<uint64_t> finished{0};
    auto produce = [&](int producer) {
        static thread_local bool pinned = false;
        if (alone && !pinned) {
            PinThisThread(OneToOneCpus().producer);
            pinned = true;
        }
        auto begin = Clock::now();
        uint64_t call = 0;
        for (; call < share; ++call) {
            if (!measure.post(target, &batch)) {
                batch.Abort();
                break;
            }
        }
        if (call == share && timed.load(std::memory_order_relaxed)) {
            posting[static_cast<size_t>(producer)].spent += Clock::now() - begin;
            posting[static_cast<size_t>(producer)].calls += share;
        }
        finished.fetch_add(1, std::memory_order_release);
    };
    ProducerGroup producers(measure.producers, produce);
    uint64_t rounds = 0;
    auto round = [&] {
        batch.Arm(share * static_cast<uint64_t>(measure.producers));
        producers.Run();
        bool ran = batch.Wait();
        // The next round starts only once every producer is back waiting for it.
        uint64_t expected = ++rounds * static_cast<uint64_t>(measure.producers);
        auto deadline = Clock::now() + kGiveUpAfter;
        while (finished.load(std::memory_order_acquire) < expected) {
            if (Clock::now() > deadline) {
                GiveUp("the producers' end of a round");
            }
            std::this_thread::yield();
        }
        return ran;
    };

    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        if (!round()) {
            std::fprintf(stderr, "vkbcontextcalls: a post was refused for good\n");
            return false;
        }
    }
    timed.store(true, std::memory_order_relaxed);
    uint64_t calls = 0;
    auto start = Clock::now();
    auto until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    do {
        if (!round()) {
            std::fprintf(stderr, "vkbcontextcalls: a post was refused for good\n");
            return false;
        }
        calls += share * static_cast<uint64_t>(measure.producers);
    } while (Clock::now() < until);
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    double nanoseconds = 0;
    for (const PostingTime& each : posting) {
        nanoseconds += std::chrono::duration<double, std::nano>(each.spent).count() /
                       static_cast<double>(each.calls);
    }
    result->callsPerSecond = static_cast<double>(calls) / elapsed;
    result->postNanoseconds = nanoseconds / static_cast<double>(posting.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        for (const Measure& measure : kMeasures) {
            std::printf("%s\n", measure.name);
        }
        return 0;
    }
    double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    for (const Measure& measure : kMeasures) {
        if (std::strcmp(measure.name, argv[1]) != 0) {
            continue;
        }
        Result result;
        if (!Run(measure, seconds > 0 ? seconds : 1.0, &result)) {
            return 1;
        }
        std::printf("%s calls_per_s=%.0f post_ns=%.1f\n", measure.name, result.callsPerSecond,
                    result.postNanoseconds);
        return 0;
    }
    std::fprintf(stderr, "vkbcontextcalls: no measure %s\n", argv[1]);
    return 2;
}

// The benchmark program. Started with --profile-writer <file>, it is instead the other
// process of the profile measures, which writes the file when asked to (profile_bench.cpp).
// Started with --pairs <plan> --out <file> [--repetitions <n>], it runs the plan's pairs
// (pairs.h), which is how scripts/bench.sh runs it; otherwise it is Google Benchmark's own
// program, for a look at single measures (--benchmark_filter and the rest).
//
// The Qt peers need an application object before any of their threads runs an event loop;
// it is made on the main thread, which runs no loop of its own (the measures' Qt threads
// do, qt_worker.h).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/pairs.h"

namespace vkbbench {
int RunProfileWriter(const char* file);
}

namespace {

struct PairOptions {
    const char* plan = nullptr;
    const char* out = nullptr;
    int repetitions = 7;
};

// Takes this program's own options out of argv, leaving Google Benchmark's.
PairOptions TakePairOptions(int& argc, char** argv) {
    PairOptions options;
    int kept = 1;
    for (int n = 1; n < argc; ++n) {
        const bool hasValue = n + 1 < argc;
        if (hasValue && std::strcmp(argv[n], "--pairs") == 0) {
            options.plan = argv[++n];
        } else if (hasValue && std::strcmp(argv[n], "--out") == 0) {
            options.out = argv[++n];
        } else if (hasValue && std::strcmp(argv[n], "--repetitions") == 0) {
            options.repetitions = std::atoi(argv[++n]);
        } else {
            argv[kept++] = argv[n];
        }
    }
    argc = kept;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--profile-writer") == 0) {
        return vkbbench::RunProfileWriter(argv[2]);
    }
    PairOptions pairs = TakePairOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QCoreApplication application(argc, argv);
    int status = 0;
    if (pairs.plan != nullptr && pairs.out != nullptr && pairs.repetitions > 0) {
        status = vkbbench::RunPairs(pairs.plan, pairs.out, pairs.repetitions);
    } else if (pairs.plan != nullptr || pairs.out != nullptr) {
        std::fprintf(stderr,
                     "vkbbench: --pairs <plan> needs --out <file> (and --repetitions > 0)\n");
        status = 2;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return status;
}

// The benchmark program. Started with --profile-writer <file>, it is instead the other
// process of the profile measures, which writes the file when asked to (profile_bench.cpp).
//
// The Qt peers need an application object before any of their threads runs an event loop;
// it is made on the main thread, which runs no loop of its own (the measures' Qt threads
// do, qt_worker.h).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstring>

namespace vkbbench {
int RunProfileWriter(const char* file);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--profile-writer") == 0) {
        return vkbbench::RunProfileWriter(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QCoreApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

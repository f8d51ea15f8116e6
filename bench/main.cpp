// The benchmark program. Started with --profile-writer <file>, it is instead the other
// process of the profile measures, which writes the file when asked to (profile_bench.cpp).
#include <benchmark/benchmark.h>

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

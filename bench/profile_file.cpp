/*
 * Writes a throwaway INI file under /tmp, ages or freshens it on request, and deletes it with its
 * directory on destruction.
 */
#include "bench/profile_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace vkbbench {

namespace {
constexpr int kSections = 20;
constexpr int kKeysPerSection = 50;  // 1,000 keys in all
}  // namespace

ProfileFile::ProfileFile() {
    char pattern[] = "/tmp/vkbbench-XXXXXX";
    // mkdtemp fills in the X's in place, so the array must be writable; on failure both paths stay
    // empty and Ready() is false.
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    directory_ = pattern;
    path_ = (directory_ / "bench.ini").string();
    std::ofstream out(path_);
    for (int section = 0; section < kSections; ++section) {
        char line[64];
        std::snprintf(line, sizeof(line), "[Section%02d]\n", section);
        out << line;
        for (int key = 0; key < kKeysPerSection; ++key) {
            // Section 10, key 25 gives "Key025=value-10-025", which kKey and kValue must match.
            std::snprintf(line, sizeof(line), "Key%03d=value-%02d-%03d\n", key, section, key);
            out << line;
        }
        out << "\n";
    }
}

ProfileFile::~ProfileFile() {
    if (!directory_.empty()) {
        std::error_code ignored;
        // With an error_code a failed removal doesn't throw out of the destructor.
        std::filesystem::remove_all(directory_, ignored);
    }
}

void ProfileFile::Age() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void ProfileFile::Touch() const {
    // Null times mean now, for access and modification alike.
    utimensat(AT_FDCWD, path_.c_str(), nullptr, 0);
}

}  // namespace vkbbench

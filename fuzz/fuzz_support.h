// What the fuzz targets share: a working directory of their own, files replaced whole (a
// new file under the old name, so that a cache keyed on the file's identity sees the change),
// buffers of exactly the size the call is given, and a check that stops the run.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace vkbfuzz {

// Reports a broken promise and aborts, so that libFuzzer keeps the input as a crash.
#define VKB_FUZZ_CHECK(condition)                                                         \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                      \
        }                                                                                 \
    } while (0)

// A temporary directory made once per process and made the current directory, so that the
// default profile (the bare name "auvdc.dat" before any start-up) lies in it too. Removed
// when the process exits normally; a crash leaves it for a look. So corpus directories and
// inputs are given by absolute path: libFuzzer opens each seed file only when it runs it,
// after the first input has changed the directory, and skips the ones it cannot open.
inline const std::string& WorkDirectory() {
    static const std::string directory = [] {
        std::string pattern = "/tmp/vkbfuzz.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
            perror("vkbfuzz: working directory");
            abort();
        }
        return pattern;
    }();
    static const bool removedAtExit = [] {
        return atexit([] {
                   std::error_code ignored;
                   std::filesystem::remove_all(directory, ignored);
               }) == 0;
    }();
    (void)removedAtExit;
    return directory;
}

inline std::string WorkPath(const std::string& name) {
    return WorkDirectory() + "/" + name;
}

// Replaces the file with one holding exactly `content`, by rename.
inline void ReplaceFile(const std::string& path, const std::string& content) {
    std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        perror("vkbfuzz: rename");
        abort();
    }
}

// The file's bytes; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A heap block of exactly `size` bytes (at least one, so that a pointer exists), filled with
// a pattern: the sanitizer's redzones on either side catch any access beyond it.
class ExactBuffer {
  public:
    explicit ExactBuffer(size_t size, char fill = '\x5A')
        : size_(size), bytes_(new char[size == 0 ? 1 : size]) {
        std::fill(bytes_.get(), bytes_.get() + (size == 0 ? 1 : size), fill);
    }
    char* Data() { return bytes_.get(); }
    size_t Size() const { return size_; }
    bool AllAre(char fill) const {
        for (size_t index = 0; index < size_; ++index) {
            if (bytes_[index] != fill) {
                return false;
            }
        }
        return true;
    }

  private:
    size_t size_;
    std::unique_ptr<char[]> bytes_;
};

}  // namespace vkbfuzz

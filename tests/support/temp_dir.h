// TempDir: a directory of its own for one test, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "vkbplatform.h"

// A new directory under the system's temporary directory, named with the prefix and a random
// part; empty when none could be made. Creating it is the test for a free name.
inline std::string MakeTempDirectory(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    std::random_device seed;
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::filesystem::path candidate = base / (prefix + std::to_string(seed()));
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate.string();
        }
    }
    return {};
}

class TempDir {
  public:
    TempDir() : path_(MakeTempDirectory("vkbtest.")) {
        EXPECT_FALSE(path_.empty()) << "cannot make a temporary directory";
    }
    // Windows deletes no read-only file, so whatever a test made read-only is made writable
    // first.
    ~TempDir() {
        std::error_code ignored;
        if (path_.empty()) {
            return;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // The path of a name inside, joined with the platform's separator.
    std::string Join(const std::string& name) const { return path_ + VKB_PATH_SEPARATOR + name; }

    // Writes a file (bytes as given) and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        std::string file = Join(name);
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    // Copies a file in under the given name and returns its path.
    std::string Copy(const std::string& source, const std::string& name) const {
        std::string file = Join(name);
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
        return file;
    }

  private:
    std::string path_;
};

// Whole-file helpers for tests that look at a file's exact bytes and mode.
inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file's text with its line ends as LF: the platform's profile functions write CR LF,
// the stand-in keeps what it found.
inline std::string ReadFileText(const std::string& path) {
    std::string text = ReadFileBytes(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

inline mode_t FileMode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryNames(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that nobody may write, in the platform's own terms: the read-only attribute on
// Windows, mode 0444 elsewhere.
inline bool MakeReadOnly(const std::string& path) {
#if defined(_WIN32)
    return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE;
#else
    return chmod(path.c_str(), 0444) == 0;
#endif
}

inline bool IsReadOnly(const std::string& path) {
#if defined(_WIN32)
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    return FileMode(path) == 0444u;
#endif
}

// Directory search over readdir: a search handle is a number in a table of open searches,
// each holding its directory stream and the name pattern, so that the handle fits a 32-bit
// field and a stale or made-up handle is refused instead of followed.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "vkbplatform.h"

static_assert(NAME_MAX < MAX_PATH, "every directory entry's name fits cFileName");

namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' matches any run of characters, '?' any one; everything else itself, without regard
// to ASCII case. Backtracks only to the latest '*', so the cost stays linear in practice.
bool MatchesPattern(const char* name, const char* pattern) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' &&
                   (*pattern == '?' || FoldAscii(*pattern) == FoldAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

// 100 ns intervals since 1601-01-01 UTC; times before then read as 0.
FILETIME FileTimeOf(const struct timespec& time) {
    constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
    long long seconds = static_cast<long long>(time.tv_sec) + kSecondsFrom1601To1970;
    unsigned long long ticks = 0;
    if (seconds >= 0) {
        ticks = static_cast<unsigned long long>(seconds) * 10000000ULL +
                static_cast<unsigned long long>(time.tv_nsec) / 100ULL;
    }
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

// Fills findData for one entry of the directory; false when the entry is gone.
bool FillFindData(int directory, const char* name, WIN32_FIND_DATAA* findData) {
    struct statx info;
    if (statx(directory, name, AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 &&
        statx(directory, name, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return false;
    }
    memset(findData, 0, sizeof(*findData));
    bool isDirectory = S_ISDIR(info.stx_mode);
    DWORD attributes = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((info.stx_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    findData->dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    auto timeOf = [](const struct statx_timestamp& stamp) {
        struct timespec time;
        time.tv_sec = stamp.tv_sec;
        time.tv_nsec = stamp.tv_nsec;
        return FileTimeOf(time);
    };
    findData->ftCreationTime =
        timeOf((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime);
    findData->ftLastAccessTime = timeOf(info.stx_atime);
    findData->ftLastWriteTime = timeOf(info.stx_mtime);
    unsigned long long size = isDirectory ? 0 : info.stx_size;
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    strncpy(findData->cFileName, name, sizeof(findData->cFileName) - 1);
    return true;
}

// One open search. Its stream is read under its own mutex, so two threads continuing the
// same search take turns; the table's shared ownership keeps it alive for a call that is
// still running when another thread closes the handle.
class DirectorySearch {
  public:
    DirectorySearch(DIR* stream, std::string pattern)
        : stream_(stream), pattern_(std::move(pattern)) {}
    ~DirectorySearch() { closedir(stream_); }
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // The next entry that matches, into findData; false at the end of the directory.
    bool Next(WIN32_FIND_DATAA* findData) {
        std::lock_guard<std::mutex> hold(mutex_);
        while (struct dirent* entry = readdir(stream_)) {
            if (MatchesPattern(entry->d_name, pattern_.c_str()) &&
                FillFindData(dirfd(stream_), entry->d_name, findData)) {
                return true;
            }
        }
        return false;
    }

  private:
    std::mutex mutex_;
    DIR* stream_;
    std::string pattern_;
};

class SearchTable {
  public:
    static SearchTable& Instance() {
        // Never destroyed: searches may be closed by code that runs during process exit.
        static SearchTable* table = new SearchTable;
        return *table;
    }

    // Lists the search and returns its handle; 0 when no handle is left or memory is short.
    DWORD Add(std::shared_ptr<DirectorySearch> search) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (next_ > kLastHandle) {
            return 0;
        }
        try {
            searches_.emplace(next_, std::move(search));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return next_++;
    }

    std::shared_ptr<DirectorySearch> Find(HANDLE handle) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = searches_.find(HandleNumber(handle));
        return found == searches_.end() ? nullptr : found->second;
    }

    bool Remove(HANDLE handle) {
        std::shared_ptr<DirectorySearch> removed;  // closed after the lock is given back
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = searches_.find(HandleNumber(handle));
        if (found == searches_.end()) {
            return false;
        }
        removed = std::move(found->second);
        searches_.erase(found);
        return true;
    }

  private:
    static constexpr DWORD kLastHandle = 0x7FFFFFFF;

    static DWORD HandleNumber(HANDLE handle) {
        auto value = reinterpret_cast<UINT_PTR>(handle);
        return value >= 1 && value <= kLastHandle ? static_cast<DWORD>(value) : 0;
    }

    std::mutex mutex_;  // guards searches_ and next_
    std::map<DWORD, std::shared_ptr<DirectorySearch>> searches_;
    DWORD next_ = 1;
};

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    if (fileName == nullptr || findData == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    std::string directory;
    std::string pattern;
    try {  // no exception may leave the platform's functions
        std::string path(fileName);
        size_t slash = path.rfind('/');
        directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    } catch (const std::bad_alloc&) {
        return INVALID_HANDLE_VALUE;
    }
    if (pattern.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    DIR* stream = opendir(directory.c_str());
    if (stream == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<DirectorySearch> search;
    try {
        search = std::make_shared<DirectorySearch>(stream, std::move(pattern));
    } catch (const std::bad_alloc&) {
        closedir(stream);
        return INVALID_HANDLE_VALUE;
    }
    if (!search->Next(findData)) {
        return INVALID_HANDLE_VALUE;
    }
    DWORD handle = SearchTable::Instance().Add(std::move(search));
    return handle == 0 ? INVALID_HANDLE_VALUE
                       : reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle));
}

BOOL WINAPI FindNextFileA(HANDLE search, WIN32_FIND_DATAA* findData) {
    if (findData == nullptr) {
        return FALSE;
    }
    std::shared_ptr<DirectorySearch> found = SearchTable::Instance().Find(search);
    return found != nullptr && found->Next(findData);
}

BOOL WINAPI FindClose(HANDLE search) {
    return SearchTable::Instance().Remove(search);
}

}  // extern "C"

// The registry over a registry file: the latest reading of the file is kept as one immutable
// hive, and every opened key holds the hive it was opened on, so a file that changes while
// keys are open never pulls a key out from under its reader.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/registry/registry_store.h"

using vkbplatform::RegistryFoldName;
using vkbplatform::RegistryHive;
using vkbplatform::RegistryKey;
using vkbplatform::RegistryParseFile;
using vkbplatform::RegistryRootIndex;
using vkbplatform::RegistryValue;

namespace {

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                0x00010000 /* DELETE */ | 0x00040000 /* WRITE_DAC */ |
                                0x00080000 /* WRITE_OWNER */ | 0x10000000 /* GENERIC_ALL */ |
                                0x40000000 /* GENERIC_WRITE */;
constexpr REGSAM kQueryRights =
    KEY_QUERY_VALUE | 0x02000000 /* MAXIMUM_ALLOWED */ | 0x80000000 /* GENERIC_READ */;

// The file named by VKB_REGISTRY, else registry.reg beside this library.
std::string RegistryFilePath() {
    const char* configured = getenv("VKB_REGISTRY");
    if (configured != nullptr && configured[0] != '\0') {
        return configured;
    }
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&RegistryParseFile), &info) == 0 ||
        info.dli_fname == nullptr) {
        return std::string();
    }
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) +
           "registry.reg";
}

// An open registry file: its status, and its content once read.
class RegistryFile {
  public:
    explicit RegistryFile(const std::string& path)
        : descriptor_(path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        usable_ = descriptor_ >= 0 && fstat(descriptor_, &status_) == 0 && S_ISREG(status_.st_mode);
        if (!usable_) {
            status_ = {};
        }
    }
    ~RegistryFile() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    // All zero when there is no regular file to read.
    const struct stat& Status() const { return status_; }

    // The whole content; empty when there is no file or it cannot be read to its end.
    std::string Content() const {
        std::string content;
        if (!usable_) {
            return content;
        }
        char buffer[65536];
        ssize_t got;
        while ((got = read(descriptor_, buffer, sizeof(buffer))) > 0) {
            content.append(buffer, static_cast<size_t>(got));
        }
        if (got < 0) {
            content.clear();
        }
        return content;
    }

  private:
    int descriptor_;
    bool usable_ = false;
    struct stat status_ = {};
};

struct OpenedKey {
    std::shared_ptr<const RegistryHive> hive;
    const RegistryKey* key;
    REGSAM access;
};

class Registry {
  public:
    static Registry& Instance() {
        // Never destroyed: keys may be closed by code that runs during process exit.
        static Registry* registry = new Registry;
        return *registry;
    }

    LSTATUS Open(HKEY key, LPCSTR subKey, REGSAM access, HKEY* result);
    LSTATUS Query(HKEY key, LPCSTR valueName, LPDWORD type, LPBYTE data, LPDWORD size);
    LSTATUS Close(HKEY key);

  private:
    // The key a handle names: a predefined root in the latest reading, or an opened key.
    bool Resolve(HKEY key, OpenedKey& resolved);
    std::shared_ptr<const RegistryHive> CurrentHive();

    std::mutex mutex_;  // guards everything below; never held while the file is read
    std::map<DWORD, OpenedKey> opened_;
    DWORD next_ = 1;
    std::shared_ptr<const RegistryHive> hive_;
    std::string hivePath_;
    struct stat hiveStatus_ = {};
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::shared_ptr<const RegistryHive> Registry::CurrentHive() {
    std::string path = RegistryFilePath();
    RegistryFile file(path);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (hive_ != nullptr && path == hivePath_ && SameFile(file.Status(), hiveStatus_)) {
            return hive_;
        }
    }
    std::shared_ptr<const RegistryHive> parsed = RegistryParseFile(file.Content());
    std::lock_guard<std::mutex> hold(mutex_);
    hive_ = parsed;
    hivePath_ = path;
    hiveStatus_ = file.Status();
    return parsed;
}

bool Registry::Resolve(HKEY key, OpenedKey& resolved) {
    int root = RegistryRootIndex(key);
    if (root >= 0) {
        resolved.hive = CurrentHive();
        resolved.key = &resolved.hive->roots[root];
        resolved.access = KEY_READ;
        return true;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    auto value = reinterpret_cast<ULONG_PTR>(key);
    auto found = value <= 0xFFFFFFFFu ? opened_.find(static_cast<DWORD>(value)) : opened_.end();
    if (found == opened_.end()) {
        return false;
    }
    resolved = found->second;
    return true;
}

LSTATUS Registry::Open(HKEY key, LPCSTR subKey, REGSAM access, HKEY* result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    OpenedKey opened;
    if (!Resolve(key, opened)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((access & kWriteRights) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // "a\b\c", with one closing backslash allowed; an empty name in between names no key.
    std::string path = subKey != nullptr ? subKey : "";
    if (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    size_t position = 0;
    while (!path.empty() && position <= path.size()) {
        size_t slash = path.find('\\', position);
        std::string name = path.substr(
            position, slash == std::string::npos ? std::string::npos : slash - position);
        auto found = name.empty() ? opened.key->subkeys.end()
                                  : opened.key->subkeys.find(RegistryFoldName(name));
        if (found == opened.key->subkeys.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
        opened.key = found->second.get();
        if (slash == std::string::npos) {
            break;
        }
        position = slash + 1;
    }
    opened.access = access;
    std::lock_guard<std::mutex> hold(mutex_);
    if (next_ >= 0x80000000u) {
        return ERROR_INVALID_HANDLE;  // the numbers below the predefined keys are used up
    }
    opened_.emplace(next_, std::move(opened));
    *result = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(next_++));
    return ERROR_SUCCESS;
}

LSTATUS Registry::Query(HKEY key, LPCSTR valueName, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenedKey opened;
    if (!Resolve(key, opened)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((opened.access & kQueryRights) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    auto found = opened.key->values.find(RegistryFoldName(valueName != nullptr ? valueName : ""));
    if (found == opened.key->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const RegistryValue& value = found->second;
    if (type != nullptr) {
        *type = value.type;
    }
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0) {
        memcpy(data, value.data.data(), needed);
    }
    if (size != nullptr) {
        *size = needed;
    }
    return ERROR_SUCCESS;
}

LSTATUS Registry::Close(HKEY key) {
    if (RegistryRootIndex(key) >= 0) {
        return ERROR_SUCCESS;
    }
    OpenedKey closed;  // its hive is released after the lock is given back
    std::lock_guard<std::mutex> hold(mutex_);
    auto value = reinterpret_cast<ULONG_PTR>(key);
    auto found = value <= 0xFFFFFFFFu ? opened_.find(static_cast<DWORD>(value)) : opened_.end();
    if (found == opened_.end()) {
        return ERROR_INVALID_HANDLE;
    }
    closed = std::move(found->second);
    opened_.erase(found);
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

// The store's failures inside (memory for a reading, a key, a handle) come out as the
// platform's codes; nothing is thrown across this boundary.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result) {
    try {
        return Registry::Instance().Open(key, subKey, access, result);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD size) {
    if (reserved != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        return Registry::Instance().Query(key, valueName, type, data, size);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    return Registry::Instance().Close(key);
}

}  // extern "C"

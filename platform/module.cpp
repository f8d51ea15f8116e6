// Modules over the dynamic loader: a module handle is the loader's handle of an ELF shared
// object, and exports by ordinal come from the module's own VkbOrdinalExports table. Only
// handles of modules loaded now are read; any other value is refused.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "vkbplatform.h"

namespace {

// True if the handle is the loader's handle of a module loaded now. The handle itself is
// never read: it is compared with the handle of each loaded object, which the loader gives
// for an address inside that object. The objects are listed under the loader's own lock and
// their handles asked for after it is released, so that this never takes the loader's locks
// in the opposite order to a concurrent load; an object unloaded in between simply gives no
// handle. The list fits a buffer on the stack for as many objects as a process usually has,
// so that the common call allocates nothing; beyond, it grows on the heap, and memory
// running out then makes the answer false.
bool IsLoadedModule(HMODULE module) {
    // No exception may leave the callback: it runs inside the loader, under its lock.
    struct Listing {
        const void* first[256];
        size_t count = 0;
        std::vector<const void*> more;
        bool whole = true;
    } listing;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* out) {
            auto* listed = static_cast<Listing*>(out);
            for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
                if (info->dlpi_phdr[index].p_type == PT_LOAD) {
                    const void* address = reinterpret_cast<const void*>(
                        info->dlpi_addr + info->dlpi_phdr[index].p_vaddr);
                    if (listed->count < std::size(listed->first)) {
                        listed->first[listed->count++] = address;
                        break;
                    }
                    try {
                        listed->more.push_back(address);
                    } catch (const std::bad_alloc&) {
                        listed->whole = false;
                        return 1;
                    }
                    break;
                }
            }
            return 0;
        },
        &listing);
    if (!listing.whole) {
        return false;  // out of memory: the handle is not known to name a module
    }
    auto names = [module](const void* address) {
        Dl_info info;
        struct link_map* map = nullptr;
        return dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
               static_cast<void*>(map) == static_cast<void*>(module);
    };
    return std::any_of(listing.first, listing.first + listing.count, names) ||
           std::any_of(listing.more.begin(), listing.more.end(), names);
}

// The module's link map; null for a handle that names no module loaded now.
struct link_map* LinkMapOf(HMODULE module) {
    struct link_map* map = nullptr;
    if (module == nullptr || !IsLoadedModule(module) ||
        dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) {
        return nullptr;
    }
    return map;
}

// dlsym also searches a module's dependencies; GetProcAddress answers only for what the
// module itself defines.
void* OwnSymbol(HMODULE module, const char* name) {
    struct link_map* map = LinkMapOf(module);
    void* symbol = map != nullptr ? dlsym(module, name) : nullptr;
    if (symbol == nullptr) {
        return nullptr;
    }
    Dl_info info;
    struct link_map* owner = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != map) {
        return nullptr;
    }
    return symbol;
}

std::string ProgramPath() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    return std::string(path, static_cast<size_t>(length));
}

// The full path of a loaded module as the loader's name for it means now: the program's path
// for the program, the name itself when absolute, else the name resolved against the
// current directory; empty when it names no file.
std::string ResolveModulePath(struct link_map* map) {
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        return ProgramPath();
    }
    if (map->l_name[0] == '/') {
        return map->l_name;
    }
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) != nullptr ? std::string(resolved) : std::string();
}

// The full path of each module, resolved once when the stand-in first meets it loaded: by
// LoadLibraryA, or by GetModuleHandleExA (the library's own process attach asks for its
// handle as it is loaded). The loader keeps the name it was given, and a relative name means
// another file, or none, once the current directory has changed. An entry remembers the
// loader's name too: a handle that a later load reuses for another module carries another
// name and is resolved anew.
struct ModulePath {
    std::string loaderName;
    std::string fullPath;
};

// Serialises the stand-in's own loads and unloads with its reads of the loader's records of
// a module (its name), so that no record is read while another of these calls makes or frees
// it. Recursive: a module's constructor, run inside LoadLibraryA, may call back in. Where the
// call may come from a constructor of a load that did not come through LoadLibraryA, the
// loader holds its own lock while a thread inside LoadLibraryA may wait for that lock, so
// the mutex is taken there with a bound (kLoaderWait) or not at all.
std::recursive_mutex& LoaderMutex() {
    // Used until the process ends, so never destroyed; made in static storage, not on the
    // heap, so that no block of it is left at exit.
    alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
    static auto* mutex = new (storage) std::recursive_mutex;
    return *mutex;
}

// Takes LoaderMutex() within kLoaderWait, trying again every millisecond (a timed lock of the
// standard library is not seen by the thread sanitizer); false if it stayed taken.
constexpr auto kLoaderWait = std::chrono::milliseconds(1000);

bool LockLoaderBounded(std::unique_lock<std::recursive_mutex>& hold) {
    auto deadline = std::chrono::steady_clock::now() + kLoaderWait;
    while (!hold.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Under LoaderMutex().
std::map<HMODULE, ModulePath>& ModulePaths() {
    static auto* paths = new std::map<HMODULE, ModulePath>;  // lives as long as the loader
    return *paths;
}

// Under LoaderMutex(): the module's entry, made now if it has none or a stale one. Null
// when memory for it runs out. Out of line in every build type: the frame that valgrind's
// suppressions name for the paths kept (examples/valgrind.supp).
[[gnu::noinline]] const ModulePath* RememberedPath(HMODULE module, struct link_map* map) {
    const char* name = map->l_name != nullptr ? map->l_name : "";
    try {
        ModulePath& entry = ModulePaths()[module];
        if (entry.fullPath.empty() || entry.loaderName != name) {
            entry.loaderName = name;
            entry.fullPath = ResolveModulePath(map);
        }
        return &entry;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Under LoaderMutex().
void RememberModule(HMODULE module) {
    if (struct link_map* map = LinkMapOf(module)) {
        RememberedPath(module, map);
    }
}

// Copies the path into the caller's buffer as GetModuleFileNameA does: whole with its zero,
// or cut to size - 1 characters and a zero, returning size.
DWORD CopyModulePath(const std::string& path, LPSTR fileName, DWORD size) {
    if (path.empty()) {
        fileName[0] = '\0';
        return 0;
    }
    if (path.size() < size) {
        memcpy(fileName, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    return size;
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> hold(LoaderMutex());
    auto module = static_cast<HMODULE>(dlopen(fileName, RTLD_NOW | RTLD_LOCAL));
    if (module != nullptr) {
        RememberModule(module);  // while the current directory is the one the name meant
    }
    return module;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> hold(LoaderMutex());
    if (module == nullptr || !IsLoadedModule(module) || dlclose(module) != 0) {
        return FALSE;
    }
    if (!IsLoadedModule(module)) {
        ModulePaths().erase(module);
    }
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    if (procName == nullptr) {
        return nullptr;
    }
    if (!IS_INTRESOURCE(procName)) {
        return reinterpret_cast<FARPROC>(OwnSymbol(module, procName));
    }
    DWORD ordinal = LOWORD(procName);
    auto* table = static_cast<const VKB_ORDINAL_EXPORT*>(OwnSymbol(module, VKB_ORDINAL_TABLE_NAME));
    if (ordinal == 0 || table == nullptr) {
        return nullptr;
    }
    for (; table->ordinal != 0; ++table) {
        if (table->ordinal == ordinal) {
            return table->proc;
        }
    }
    return nullptr;
}

// A handle that names no loaded module fails, as on the platform, with an empty text.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (fileName == nullptr || size == 0) {
        return 0;
    }
    try {
        if (module == nullptr) {
            return CopyModulePath(ProgramPath(), fileName, size);
        }
        std::unique_lock<std::recursive_mutex> hold(LoaderMutex(), std::defer_lock);
        struct link_map* map = LockLoaderBounded(hold) ? LinkMapOf(module) : nullptr;
        if (map == nullptr) {
            fileName[0] = '\0';
            return 0;
        }
        const ModulePath* entry = RememberedPath(module, map);
        return CopyModulePath(entry != nullptr ? entry->fullPath : std::string(), fileName, size);
    } catch (const std::bad_alloc&) {
        fileName[0] = '\0';
        return 0;
    }
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module) {
    if (module == nullptr) {
        return FALSE;
    }
    *module = nullptr;
    const bool keepsReference = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
    if ((flags & ~GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) !=
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS ||
        address == nullptr) {
        return FALSE;
    }
    // Asked by the library's process attach, inside whatever load brought it in: the path is
    // remembered now unless another thread is inside LoadLibraryA or FreeLibrary, in which
    // case it is resolved when first asked for.
    std::unique_lock<std::recursive_mutex> hold(LoaderMutex(), std::try_to_lock);
    Dl_info info;
    struct link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return FALSE;
    }
    bool program = map->l_name == nullptr || map->l_name[0] == '\0';
    void* handle = dlopen(program ? nullptr : map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return FALSE;
    }
    // Without UNCHANGED_REFCOUNT the caller keeps the loader's reference of this lookup, and
    // gives it back with FreeLibrary; with it, the module stays loaded by whoever loaded it.
    if (!keepsReference) {
        dlclose(handle);
    }
    *module = static_cast<HMODULE>(handle);
    if (hold.owns_lock()) {
        RememberedPath(*module, map);  // the loader's handle of an object is its link map
    }
    return TRUE;
}

}  // extern "C"

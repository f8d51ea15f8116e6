// Modules over the dynamic loader: a module handle is the loader's handle of an ELF shared
// object, and exports by ordinal come from the module's own VkbOrdinalExports table.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "vkbplatform.h"

namespace {

struct link_map* LinkMapOf(HMODULE module) {
    struct link_map* map = nullptr;
    if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) {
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

std::string ModulePath(HMODULE module) {
    if (module == nullptr) {
        return ProgramPath();
    }
    struct link_map* map = LinkMapOf(module);
    if (map == nullptr) {
        return std::string();
    }
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        return ProgramPath();
    }
    if (map->l_name[0] == '/') {
        return map->l_name;
    }
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        return nullptr;
    }
    return static_cast<HMODULE>(dlopen(fileName, RTLD_NOW | RTLD_LOCAL));
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    return module != nullptr && dlclose(module) == 0;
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

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (fileName == nullptr || size == 0) {
        return 0;
    }
    std::string path = ModulePath(module);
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

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module) {
    const DWORD supported =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (module == nullptr) {
        return FALSE;
    }
    *module = nullptr;
    if (flags != supported || address == nullptr) {
        return FALSE;
    }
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
    // The module stays loaded by whoever loaded it; this lookup does not keep it.
    dlclose(handle);
    *module = static_cast<HMODULE>(handle);
    return TRUE;
}

}  // extern "C"

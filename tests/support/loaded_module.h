// The process's loader as the unload tests use it, by platform: loading and unloading a
// library, a symbol of it, and whether the loader holds a module, asked without loading it
// (the tests' view of "really unloaded").
#pragma once

#if defined(_WIN32)
#include "vkbplatform.h"  // the SDK on this branch
#else
#include <dlfcn.h>
#endif

namespace vkbtest {

#if defined(_WIN32)
using Library = HMODULE;
inline Library LoadTheLibrary(const char* path) {
    return LoadLibraryA(path);
}
inline void* Symbol(Library library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}
inline void UnloadTheLibrary(Library library) {
    FreeLibrary(library);
}
inline const char* LoadError() {
    return "LoadLibraryA failed";
}
#else
using Library = void*;
inline Library LoadTheLibrary(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
inline void* Symbol(Library library, const char* name) {
    return dlsym(library, name);
}
inline void UnloadTheLibrary(Library library) {
    dlclose(library);
}
inline const char* LoadError() {
    return dlerror();
}
#endif

inline bool ModuleIsLoaded(const char* path) {
#if defined(_WIN32)
    // GetModuleHandleA takes no reference, so there is none to give back.
    return GetModuleHandleA(path) != nullptr;
#else
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

}  // namespace vkbtest

// Whether the process's loader holds a module, asked without loading it: the test's view of
// "really unloaded", through the loader's own call.
#pragma once

#if defined(_WIN32)
#include "vkbplatform.h"  // the SDK on this branch
#else
#include <dlfcn.h>
#endif

namespace vkbtest {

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

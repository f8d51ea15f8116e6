#include "tools/loader_reason.h"

#include <dlfcn.h>

std::optional<std::string> LoaderRefusal(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
        dlclose(module);
        return std::nullopt;
    }
    const char* reason = dlerror();
    return reason ? reason : "the loader gave no reason";
}

// The load is made with the system's error boxes off for this thread, so that a module that
// needs a missing DLL answers with a message here instead of a dialog.
#include "tools/loader_reason.h"

#include "tools/win32/system_message.h"
#include "vkbplatform.h"

std::optional<std::string> LoaderRefusal(const std::string& path) {
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryA(path.c_str());
    DWORD error = GetLastError();
    SetThreadErrorMode(previous, nullptr);
    if (module != nullptr) {
        FreeLibrary(module);
        return std::nullopt;
    }
    return SystemMessage(error);
}

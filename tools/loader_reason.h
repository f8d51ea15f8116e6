// Why the platform's loader refuses a module, for `plugins list`: the library's load says
// only that it failed. What differs by platform is in tools/posix/loader_reason.cpp and
// tools/win32/loader_reason.cpp.
#pragma once

#include <optional>
#include <string>

// The loader's own message when a load of the file here fails (it fails the same way for
// the library), or nothing when it loads (it is unloaded again at once).
std::optional<std::string> LoaderRefusal(const std::string& path);

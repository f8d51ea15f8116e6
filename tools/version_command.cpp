// vkbctl version: the library this program runs on, and its export table as the loaded
// library has it.
#include <stdio.h>

#include <memory>

#include "tools/json.h"
#include "tools/library_file.h"
#include "tools/vkbctl.h"
#include "vkbcore.h"

namespace {

struct VersionArguments {
    bool json = false;
};

int Version(const VersionArguments& a) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&AuSrvcStartup)), &module) ||
        GetModuleFileNameA(module, path, sizeof(path)) == 0) {
        return VkbctlFail(VKBCTL_PROBLEM, "cannot find the loaded library");
    }
    const std::string version = LibraryVersion(module, path);
    const std::vector<LibraryExport> exports = LibraryExports(module, path);
    const std::string shown = ShownLibraryPath(path);
    if (a.json) {
        std::string list = "[";
        for (const LibraryExport& each : exports) {
            list +=
                (list.size() > 1 ? "," : "") +
                JsonObject().AddNumber("ordinal", each.ordinal).AddText("name", each.name).Text();
        }
        printf("%s\n",
               JsonObject()
                   .AddText("vkbctl", VKBCTL_VERSION)
                   .Add("library",
                        JsonObject().AddText("version", version).AddText("path", shown).Text())
                   .Add("exports", list + "]")
                   .Text()
                   .c_str());
        return VKBCTL_OK;
    }
    printf("vkbctl %s\nlibrary %s %s\nexports %zu\n", VKBCTL_VERSION, version.c_str(),
           shown.c_str(), exports.size());
    for (const LibraryExport& each : exports) {
        printf("%u %s\n", static_cast<unsigned>(each.ordinal), each.name.c_str());
    }
    return VKBCTL_OK;
}

}  // namespace

void VkbctlAddVersionCommand(CLI::App& app) {
    auto a = std::make_shared<VersionArguments>();
    CLI::App* version = VkbctlAddVerb(app, "version",
                                      "Show vkbctl's version, the library's version and path, "
                                      "and the library's export table (ordinal, name) as the "
                                      "loaded library has it",
                                      a, Version);
    version->add_flag("--json", a->json, "Print a JSON object");
}

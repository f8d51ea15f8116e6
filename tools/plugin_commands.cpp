// vkbctl plugins list: what the library's search finds for each kind, and whether each module
// loads.
#include <stdio.h>
#include <string.h>

#include <memory>

#include "tools/json.h"
#include "tools/loader_reason.h"
#include "tools/vkbctl.h"
#include "vkbcore.h"

namespace {

struct Kind {
    DWORD id;
    const char* extension;
};

// The kinds in the library's own order (SRVC_PLUGIN_KINDS, vkbcore.h).
#define VKBCTL_KIND_ROW(id, extension) {id, extension},
constexpr Kind kKinds[] = {SRVC_PLUGIN_KINDS(VKBCTL_KIND_ROW)};
#undef VKBCTL_KIND_ROW

// The kinds' extensions, one after the other with `separator` between.
std::string KindNames(const char* separator) {
    std::string names;
    for (const Kind& kind : kKinds) {
        names += (names.empty() ? "" : separator) + std::string(kind.extension);
    }
    return names;
}

// An empty dir stands for the library's own directory.
struct PluginArguments {
    std::string kind = "all";
    std::string dir;
    bool json = false;
};

// kind points into kKinds, which lasts as long as the program, so results can be copied and moved
// freely. message stays empty when loads is true; the text output relies on that.
struct Found {
    const Kind* kind;
    std::string path;
    bool loads;
    std::string message;
};

// Loads the module into a slot and frees it again. When the library's load fails, the
// loader's own reason comes from a load of the same file here (which fails the same way).
void TryLoad(SrvcPlugIn& record, Found& found) {
    if (AuSrvcLoadPlugIn(&record, 0, nullptr, nullptr) == SRVC_OK) {
        found.loads = true;
        if (record.slot != 0) {
            AuSrvcFreePlugIn(record.slot);
        }
        return;
    }
    found.loads = false;
    found.message = LoaderRefusal(record.path).value_or("the library could not load it");
}

// Walks one kind's modules with a single record that carries the search from call to call. It is
// zeroed before the first call and closed after the last; any result but SRVC_OK ends the walk.
std::vector<Found> Search(const Kind& kind, const std::string& dir) {
    std::vector<Found> found;
    SrvcPlugIn record;
    memset(&record, 0, sizeof(record));
    record.kind = kind.id;
    const char* directory = dir.empty() ? nullptr : dir.c_str();
    for (SrvcResult result = AuSrvcFindPlugInEx(&record, directory); result == SRVC_OK;
         result = AuSrvcFindPlugInEx(&record, directory)) {
        // The path is copied before TryLoad hands the search's own record to the library's load.
        Found each{&kind, record.path, false, ""};
        TryLoad(record, each);
        found.push_back(each);
    }
    AuSrvcFindPlugInClose(&record);
    return found;
}

int List(const PluginArguments& a) {
    std::vector<const Kind*> kinds;
    for (const Kind& kind : kKinds) {
        if (a.kind == "all" || a.kind == kind.extension || a.kind == std::to_string(kind.id)) {
            kinds.push_back(&kind);
        }
    }
    if (kinds.empty()) {
        return VkbctlFail(VKBCTL_USAGE, "unknown kind " + a.kind + " (one of: " + KindNames(" ") +
                                            ", all; or a kind's number)");
    }
    std::string dir = a.dir;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == VKB_PATH_SEPARATOR)) {
        dir.pop_back();  // the library adds its own separator
    }
    if (!dir.empty()) {
        DWORD attributes = GetFileAttributesA(dir.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return VkbctlFail(VKBCTL_PROBLEM, dir + ": no such directory");
        }
        // The search record holds the directory, a separator and a file name in MAX_PATH.
        if (dir.size() + 1 + 8 >= MAX_PATH) {
            return VkbctlFail(VKBCTL_USAGE, "the library searches directories of up to " +
                                                std::to_string(MAX_PATH - 10) + " characters");
        }
    }
    std::vector<Found> found;
    for (const Kind* kind : kinds) {
        for (Found& each : Search(*kind, dir)) {
            found.push_back(std::move(each));
        }
    }
    bool allLoad = true;
    std::string json = "[";
    for (const Found& each : found) {
        allLoad = allLoad && each.loads;
        if (a.json) {
            JsonObject object;
            object.AddText("kind", each.kind->extension)
                .AddNumber("id", each.kind->id)
                .AddText("path", each.path)
                .AddBool("loads", each.loads);
            if (!each.loads) {
                object.AddText("message", each.message);
            }
            json += (json.size() > 1 ? "," : "") + object.Text();
        } else {
            printf("%s %s %s%s%s\n", each.kind->extension, each.path.c_str(),
                   each.loads ? "loads" : "does not load", each.loads ? "" : ": ",
                   each.message.c_str());
        }
    }
    if (a.json) {
        printf("%s]\n", json.c_str());
    }
    if (found.empty()) {
        return VkbctlFail(VKBCTL_PROBLEM,
                          "no plug-in module found (" +
                              (a.kind == "all" ? std::string("any kind") : "kind " + a.kind) +
                              ", in " + (dir.empty() ? "the library's directory" : dir) + ")");
    }
    return allLoad ? VKBCTL_OK : VKBCTL_PROBLEM;
}

}  // namespace

void VkbctlAddPluginCommands(CLI::App& app) {
    CLI::App* plugins = app.add_subcommand("plugins", "Find and try the plug-in modules");
    plugins->require_subcommand(1);
    auto a = std::make_shared<PluginArguments>();
    CLI::App* list = VkbctlAddVerb(
        *plugins, "list",
        "List the modules the library finds for KIND (or all kinds) in the library's directory "
        "or DIR, and whether each loads, with the loader's message when it does not (exit 1 "
        "when none is found or one does not load)",
        a, List);
    list->add_option("KIND", a->kind, KindNames(", ") + ", a kind's number, or all (the default)");
    list->add_option("--dir", a->dir, "Search this directory instead of the library's");
    list->add_flag("--json", a->json, "Print a JSON array");
}

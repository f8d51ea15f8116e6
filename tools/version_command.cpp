// vkbctl version: the library this program runs on, and its export table as the loaded
// library has it (ordinals from its ordinal table, names from its dynamic symbols).
#include <limits.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tools/json.h"
#include "tools/vkbctl.h"
#include "vkbcore.h"

namespace {

// The defined global names of a shared object's dynamic symbol table.
std::vector<std::string> DynamicNames(const std::string& path) {
    // Read from the file on disk because section headers need not be part of what the loader maps.
    // A file that cannot be opened gives an empty image and so no names.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(ElfW(Ehdr)) || memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        return names;
    }
    ElfW(Ehdr) header;
    memcpy(&header, image.data(), sizeof(header));
    // The whole section header table is measured against the file once. The copies below rely on
    // this, as index and sh_link are both less than e_shnum.
    if (header.e_shoff + size_t{header.e_shnum} * sizeof(ElfW(Shdr)) > image.size()) {
        return names;
    }
    for (size_t index = 0; index < header.e_shnum; ++index) {
        ElfW(Shdr) table;
        // Copied out and not read through a cast pointer, since an offset in the file need not be
        // aligned for the structure.
        memcpy(&table, image.data() + header.e_shoff + index * sizeof(table), sizeof(table));
        // For a symbol table, sh_link is the section index of the string table that holds its
        // names.
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= header.e_shnum) {
            continue;
        }
        ElfW(Shdr) strings;
        memcpy(&strings, image.data() + header.e_shoff + table.sh_link * sizeof(strings),
               sizeof(strings));
        if (table.sh_offset + table.sh_size > image.size() ||
            strings.sh_offset + strings.sh_size > image.size()) {
            return names;
        }
        for (size_t n = 0; n < table.sh_size / sizeof(ElfW(Sym)); ++n) {
            ElfW(Sym) symbol;
            memcpy(&symbol, image.data() + table.sh_offset + n * sizeof(symbol), sizeof(symbol));
            // Undefined symbols are imports and local ones are not visible outside, so neither is
            // an export. The bound on st_name also keeps the length given to strnlen from
            // wrapping.
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name < strings.sh_size &&
                ELF64_ST_BIND(symbol.st_info) != STB_LOCAL) {
                names.push_back(
                    std::string(image.data() + strings.sh_offset + symbol.st_name,
                                strnlen(image.data() + strings.sh_offset + symbol.st_name,
                                        strings.sh_size - symbol.st_name)));
            }
        }
    }
    return names;
}

// One line of the output; name holds "(no name)" when no symbol is left for the ordinal.
struct Export {
    DWORD ordinal;
    std::string name;
};

// Ordinal table entries matched to the names that resolve to the same address. Where several
// ordinals lead to one entry point, its names are paired with them in order.
std::vector<Export> ExportTable(HMODULE module, const std::string& path) {
    // Null when the library has no such symbol; the loop below then does not run and the result is
    // empty.
    auto* table =
        reinterpret_cast<const VKB_ORDINAL_EXPORT*>(GetProcAddress(module, VKB_ORDINAL_TABLE_NAME));
    std::map<FARPROC, std::vector<std::string>> namesAt;
    for (const std::string& name : DynamicNames(path)) {
        // rfind limited to position 0 is a starts-with test. Names without the prefix, such as
        // other dynamic symbols, are not offered for pairing.
        if (name.rfind("AuSrvc", 0) == 0) {
            namesAt[GetProcAddress(module, name.c_str())].push_back(name);
        }
    }
    for (auto& [address, names] : namesAt) {
        // Sorted so that the pairing does not depend on the order of the symbol table.
        std::sort(names.begin(), names.end());
    }
    std::map<FARPROC, size_t> used;
    std::vector<Export> exports;
    for (size_t i = 0; table != nullptr && table[i].ordinal != 0; ++i) {
        std::vector<std::string>& names = namesAt[table[i].proc];
        // Counts how many ordinals have used this address so far, starting at 0. If two names
        // share an address, the first table entry for it gets the first name in sorted order, the
        // second gets the next, and a third would get "(no name)".
        size_t next = used[table[i].proc]++;
        exports.push_back(
            {table[i].ordinal, next < names.size() ? names[next] : std::string("(no name)")});
    }
    // Done after the pairing, which goes by the order of the table and not by ordinal.
    std::sort(exports.begin(), exports.end(),
              [](const Export& a, const Export& b) { return a.ordinal < b.ordinal; });
    return exports;
}

// The version in the library file's name (libvkbcore.so.0.1.0), links followed.
std::string LibraryVersion(const std::string& path) {
    char real[PATH_MAX];
    // Links must be followed because the name a library is loaded by often carries only part of
    // the version, or none.
    if (realpath(path.c_str(), real) == nullptr) {
        return "unknown";
    }
    std::string name = strrchr(real, '/') ? strrchr(real, '/') + 1 : real;
    size_t at = name.find(".so.");
    // For libvkbcore.so.0.1.0 the match is at 10, and skipping the four bytes of ".so." leaves
    // "0.1.0". A name that ends in ".so" has no match and gives "unknown".
    return at == std::string::npos ? "unknown" : name.substr(at + 4);
}

int Version(bool json) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    // Finds the module by the address of one of its functions and not by a file name, so the
    // answer is the library this process is really using. The reference count is left unchanged,
    // so there is no handle to free.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&AuSrvcStartup)), &module) ||
        GetModuleFileNameA(module, path, sizeof(path)) == 0) {
        return VkbctlFail(VKBCTL_PROBLEM, "cannot find the loaded library");
    }
    const std::string version = LibraryVersion(path);
    std::vector<Export> exports = ExportTable(module, path);
    // Shown with its directory made canonical (a run path such as $ORIGIN/../lib leaves
    // "..") and the file named as it was loaded.
    std::string shown = path;
    const char* slash = strrchr(path, '/');
    char directory[PATH_MAX];
    // Only the part before the last slash is resolved; resolving the whole path would follow the
    // file's own link as well. slash still points at "/name", so it joins directly to the
    // directory. If either step fails, the path is shown as loaded.
    if (slash != nullptr &&
        realpath(std::string(path, static_cast<size_t>(slash - path)).c_str(), directory)) {
        shown = std::string(directory) + slash;
    }
    if (json) {
        std::string list = "[";
        for (const Export& each : exports) {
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
    for (const Export& each : exports) {
        printf("%u %s\n", each.ordinal, each.name.c_str());
    }
    return VKBCTL_OK;
}

}  // namespace

void VkbctlAddVersionCommand(CLI::App& app) {
    // Held by a shared pointer because the parser writes to it and the action reads it after this
    // function has returned.
    auto json = std::make_shared<bool>(false);
    CLI::App* version = app.add_subcommand(
        "version",
        "Show vkbctl's version, the library's version and path, and the library's "
        "export table (ordinal, name) as the loaded library has it");
    version->add_flag("--json", *json, "Print a JSON object");
    version->callback([json] { VkbctlSetAction([json] { return Version(*json); }); });
}

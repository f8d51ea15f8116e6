// The library as an ELF shared object: ordinals from the stand-in's ordinal table, names from
// the dynamic symbols, the version from the file's name.
#include "tools/library_file.h"

#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// The defined global names of a shared object's dynamic symbol table.
std::vector<std::string> DynamicNames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(ElfW(Ehdr)) || memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        return names;
    }
    ElfW(Ehdr) header;
    memcpy(&header, image.data(), sizeof(header));
    if (header.e_shoff + size_t{header.e_shnum} * sizeof(ElfW(Shdr)) > image.size()) {
        return names;
    }
    for (size_t index = 0; index < header.e_shnum; ++index) {
        ElfW(Shdr) table;
        memcpy(&table, image.data() + header.e_shoff + index * sizeof(table), sizeof(table));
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

}  // namespace

// Ordinal table entries matched to the names that resolve to the same address. Where several
// ordinals lead to one entry point, its names are paired with them in order.
std::vector<LibraryExport> LibraryExports(HMODULE module, const std::string& path) {
    auto* table =
        reinterpret_cast<const VKB_ORDINAL_EXPORT*>(GetProcAddress(module, VKB_ORDINAL_TABLE_NAME));
    std::map<FARPROC, std::vector<std::string>> namesAt;
    for (const std::string& name : DynamicNames(path)) {
        if (name.rfind("AuSrvc", 0) == 0) {
            namesAt[GetProcAddress(module, name.c_str())].push_back(name);
        }
    }
    for (auto& [address, names] : namesAt) {
        std::sort(names.begin(), names.end());
    }
    std::map<FARPROC, size_t> used;
    std::vector<LibraryExport> exports;
    for (size_t i = 0; table != nullptr && table[i].ordinal != 0; ++i) {
        std::vector<std::string>& names = namesAt[table[i].proc];
        size_t next = used[table[i].proc]++;
        exports.push_back(
            {table[i].ordinal, next < names.size() ? names[next] : std::string("(no name)")});
    }
    std::sort(exports.begin(), exports.end(),
              [](const LibraryExport& a, const LibraryExport& b) { return a.ordinal < b.ordinal; });
    return exports;
}

// The version in the library file's name (libvkbcore.so.0.1.0), links followed.
std::string LibraryVersion(HMODULE, const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) {
        return "unknown";
    }
    std::string name = strrchr(real, '/') ? strrchr(real, '/') + 1 : real;
    size_t at = name.find(".so.");
    return at == std::string::npos ? "unknown" : name.substr(at + 4);
}

// A run path such as $ORIGIN/../lib leaves ".." in the loader's path: the directory is made
// canonical and the file named as it was loaded.
std::string ShownLibraryPath(const std::string& path) {
    const char* slash = strrchr(path.c_str(), '/');
    char directory[PATH_MAX];
    if (slash != nullptr &&
        realpath(path.substr(0, static_cast<size_t>(slash - path.c_str())).c_str(), directory)) {
        return std::string(directory) + slash;
    }
    return path;
}

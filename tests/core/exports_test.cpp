// The shared object exports exactly the names of the export table (and the ordinal table),
// and every export is reachable by name and by ordinal at the same address.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "vkbcore.h"

namespace {

struct ExportRow {
    DWORD ordinal;
    const char* name;
    FARPROC address;
};

const std::vector<ExportRow>& ExportTable() {
    static const std::vector<ExportRow> rows = {
#define SRVC_EXPORT(ordinal, name, convention, arguments, subsystem) \
    {ordinal, #name, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&name))},
#include "core/export_table.h"
#undef SRVC_EXPORT
    };
    return rows;
}

// The defined global and weak symbols of an ELF64 shared object's dynamic symbol table.
std::set<std::string> DynamicSymbols(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) {
        return names;
    }
    auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int index = 0; index < header->e_shnum; ++index) {
        if (sections[index].sh_type != SHT_DYNSYM) {
            continue;
        }
        const Elf64_Shdr& table = sections[index];
        const char* strings = image.data() + sections[table.sh_link].sh_offset;
        auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + table.sh_offset);
        for (size_t n = 0; n < table.sh_size / sizeof(Elf64_Sym); ++n) {
            unsigned char binding = ELF64_ST_BIND(symbols[n].st_info);
            if (symbols[n].st_shndx != SHN_UNDEF &&
                (binding == STB_GLOBAL || binding == STB_WEAK)) {
                names.insert(strings + symbols[n].st_name);
            }
        }
    }
    return names;
}

TEST(Exports, SharedObjectExportsExactlyTheTable) {
    std::set<std::string> expected = {VKB_ORDINAL_TABLE_NAME};
    for (const ExportRow& row : ExportTable()) {
        expected.insert(row.name);
    }
    EXPECT_EQ(DynamicSymbols(VKB_CORE_LIBRARY), expected);
}

TEST(Exports, EveryExportIsReachableByNameAndOrdinal) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    for (const ExportRow& row : ExportTable()) {
        EXPECT_EQ(GetProcAddress(module, row.name), row.address) << row.name;
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(row.ordinal)), row.address)
            << row.name << " at ordinal " << row.ordinal;
        EXPECT_EQ(row.name, std::string(row.name).substr(0, 6) == "AuSrvc" ? row.name : "")
            << "every export is named AuSrvc...";
    }
    FreeLibrary(module);
}

TEST(Exports, UnusedOrdinalsLeadNowhere) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    std::set<DWORD> used;
    for (const ExportRow& row : ExportTable()) {
        used.insert(row.ordinal);
    }
    for (DWORD ordinal = 1; ordinal <= 500; ++ordinal) {
        if (used.count(ordinal) == 0) {
            EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
        }
    }
    EXPECT_EQ(GetProcAddress(module, "SrvcWindowProc"), nullptr);
    FreeLibrary(module);
}

TEST(Exports, ByNameNeverAnswersForADependency) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    // libvkbcore depends on libvkbplatform, whose functions the loader would also find.
    EXPECT_EQ(GetProcAddress(module, "PostMessageA"), nullptr);
    FreeLibrary(module);
}

}  // namespace

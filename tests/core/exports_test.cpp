// The shared object exports exactly the 64 names of the committed list tests/core/exports.txt
// (and, on ELF, the ordinal table), each by name and by the list's ordinal at the same
// address. The list is kept by hand, apart from core/export_table.h, which builds the
// library: a row mistyped in the table shows up here as a difference from the list. On ELF
// the dynamic symbol table is read, on Windows the DLL's own export directory.
#include <gtest/gtest.h>
#include <string.h>
#if !defined(_WIN32)
#include <elf.h>
#endif

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vkbcore.h"

namespace {

struct ExportRow {
    DWORD ordinal;
    const char* name;
    FARPROC address;
};

// The committed list: ordinal -> name, from its "ordinal name" lines ('#' starts a comment).
// A line that does not read as one pair fails the test that reads it.
std::map<DWORD, std::string> CommittedList() {
    std::map<DWORD, std::string> list;
    std::ifstream file(VKB_EXPORT_LIST);
    EXPECT_TRUE(file.is_open()) << VKB_EXPORT_LIST;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        DWORD ordinal = 0;
        std::string name, extra;
        if (!(fields >> ordinal >> name) || (fields >> extra)) {
            ADD_FAILURE() << "not an (ordinal, name) pair: " << line;
            continue;
        }
        EXPECT_TRUE(list.emplace(ordinal, name).second) << "ordinal listed twice: " << ordinal;
    }
    return list;
}

const std::vector<ExportRow>& ExportTable() {
    static const std::vector<ExportRow> rows = {
#define SRVC_EXPORT(ordinal, name, convention, arguments, subsystem) \
    {ordinal, #name, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&name))},
#include "core/export_table.h"
#undef SRVC_EXPORT
    };
    return rows;
}

#if defined(_WIN32)

// The function an import stub leads to. GCC takes the address of an imported function as
// the import library's stub in the program, `jmp [slot]`, whose slot the loader filled with
// the export's address; clang (and Microsoft's compiler) read the slot itself. Only an
// address inside this program's own image is a stub: an export may begin with the same
// instruction (an optimised tail call into another DLL). The instruction's four bytes after
// its opcode are the slot's address on i686; x86-64 encodes the slot relative to the end of
// the instruction.
FARPROC ThroughImportStub(FARPROC stub) {
    auto* code = reinterpret_cast<const BYTE*>(stub);
    HMODULE owner = nullptr;
    if (code == nullptr ||
        !GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(code), &owner) ||
        owner != GetModuleHandleA(nullptr) || code[0] != 0xFF || code[1] != 0x25) {
        return stub;
    }
    constexpr size_t kJumpLength = 6;
    uint32_t operand = 0;
    memcpy(&operand, code + 2, sizeof(operand));
    const UINT_PTR slot = sizeof(void*) == 4 ? operand
                                             : reinterpret_cast<UINT_PTR>(code + kJumpLength) +
                                                   static_cast<int32_t>(operand);
    return *reinterpret_cast<FARPROC*>(slot);
}

// The DLL's export directory as the loader mapped it: ordinal base, slots, and the names
// with the ordinals they lead to.
struct ExportDirectory {
    DWORD base = 0;
    DWORD slots = 0;
    std::map<DWORD, std::string> named;  // ordinal -> name
    std::set<DWORD> filled;              // ordinals whose slot holds an address
};

ExportDirectory ReadExportDirectory(HMODULE module) {
    ExportDirectory result;
    auto* image = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0) {
        return result;
    }
    auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + entry.VirtualAddress);
    result.base = directory->Base;
    result.slots = directory->NumberOfFunctions;
    auto* functions = reinterpret_cast<const DWORD*>(image + directory->AddressOfFunctions);
    auto* names = reinterpret_cast<const DWORD*>(image + directory->AddressOfNames);
    auto* indexes = reinterpret_cast<const WORD*>(image + directory->AddressOfNameOrdinals);
    for (DWORD slot = 0; slot < directory->NumberOfFunctions; ++slot) {
        if (functions[slot] != 0) {
            result.filled.insert(directory->Base + slot);
        }
    }
    for (DWORD index = 0; index < directory->NumberOfNames; ++index) {
        result.named[directory->Base + indexes[index]] =
            reinterpret_cast<const char*>(image + names[index]);
    }
    return result;
}

TEST(Exports, TheDllsExportDirectoryIsTheCommittedList) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    const ExportDirectory directory = ReadExportDirectory(module);
    const std::map<DWORD, std::string> list = CommittedList();
    EXPECT_EQ(directory.base, 300u);
    EXPECT_EQ(directory.slots, 153u) << "ordinals 300 to 452";
    EXPECT_EQ(directory.named, list) << "undecorated names at their ordinals";
    std::set<DWORD> listed;
    for (const auto& [ordinal, name] : list) {
        listed.insert(ordinal);
    }
    EXPECT_EQ(directory.filled, listed) << "no slot outside the table leads anywhere";
    FreeLibrary(module);
}

#else

// What a program's reference to a function of the shared object is: the function itself.
FARPROC ThroughImportStub(FARPROC function) {
    return function;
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

TEST(Exports, TheCommittedListHasTheSixtyFourExports) {
    std::map<DWORD, std::string> list = CommittedList();
    EXPECT_EQ(list.size(), 64u);
    for (const auto& [ordinal, name] : list) {
        EXPECT_TRUE(ordinal >= 300 && ordinal <= 452) << name << " at ordinal " << ordinal;
        EXPECT_EQ(name.rfind("AuSrvc", 0), 0u) << "every export is named AuSrvc...: " << name;
    }
}

TEST(Exports, SharedObjectExportsExactlyTheCommittedNames) {
    std::set<std::string> expected = {VKB_ORDINAL_TABLE_NAME};
    for (const auto& [ordinal, name] : CommittedList()) {
        expected.insert(name);
    }
    EXPECT_EQ(DynamicSymbols(VKB_CORE_LIBRARY), expected);
}

#endif

// By name and by the committed ordinal, the built library gives one and the same address,
// and it is the address of the function that vkbcore.h declares under that name.
TEST(Exports, EveryExportIsReachableByNameAndByItsCommittedOrdinal) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    std::map<std::string, FARPROC> declared;
    for (const ExportRow& row : ExportTable()) {
        declared[row.name] = ThroughImportStub(row.address);
    }
    for (const auto& [ordinal, name] : CommittedList()) {
        FARPROC byName = GetProcAddress(module, name.c_str());
        EXPECT_NE(byName, nullptr) << name;
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), byName)
            << name << " at ordinal " << ordinal;
        EXPECT_EQ(declared.count(name), 1u) << name << " is not in the export table";
        EXPECT_EQ(declared[name], byName) << name;
    }
    FreeLibrary(module);
}

// The export table that builds the library says what the committed list says, row for row.
TEST(Exports, TheExportTableMatchesTheCommittedList) {
    std::map<DWORD, std::string> table;
    for (const ExportRow& row : ExportTable()) {
        table.emplace(row.ordinal, row.name);
    }
    EXPECT_EQ(table, CommittedList());
}

TEST(Exports, UnusedOrdinalsLeadNowhere) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    std::map<DWORD, std::string> list = CommittedList();
    for (DWORD ordinal = 1; ordinal <= 500; ++ordinal) {
        if (list.count(ordinal) == 0) {
            EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
        }
    }
    EXPECT_EQ(GetProcAddress(module, "SrvcWindowProc"), nullptr);
    // Nor the decorated forms of the stdcall names.
    EXPECT_EQ(GetProcAddress(module, "AuSrvcStartup@0"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_AuSrvcTimerStart@16"), nullptr);
    FreeLibrary(module);
}

TEST(Exports, AssertAndDebugSetModuleNameAreOneEntryPoint) {
    HMODULE module = LoadLibraryA(VKB_CORE_LIBRARY);
    ASSERT_NE(module, nullptr);
    FARPROC assert390 = GetProcAddress(module, MAKEINTRESOURCEA(390));
    EXPECT_NE(assert390, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(393)), assert390);
    EXPECT_EQ(GetProcAddress(module, "AuSrvcDebugSetModuleName"), assert390);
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

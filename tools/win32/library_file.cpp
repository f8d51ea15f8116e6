// The library as a DLL, read from its image as the loader mapped it: names and ordinals from
// its export directory, the version from its version resource.
#include "tools/library_file.h"

#include <string.h>

#include <algorithm>

namespace {

// The image's export directory, or null when it has none.
const IMAGE_EXPORT_DIRECTORY* ExportDirectory(const BYTE* image) {
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, image, sizeof(dos));
    IMAGE_NT_HEADERS nt;
    memcpy(&nt, image + dos.e_lfanew, sizeof(nt));
    const IMAGE_DATA_DIRECTORY& entry =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || nt.Signature != IMAGE_NT_SIGNATURE ||
        entry.VirtualAddress == 0) {
        return nullptr;
    }
    return reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + entry.VirtualAddress);
}

}  // namespace

std::vector<LibraryExport> LibraryExports(HMODULE module, const std::string&) {
    const BYTE* image = reinterpret_cast<const BYTE*>(module);
    const IMAGE_EXPORT_DIRECTORY* directory = ExportDirectory(image);
    std::vector<LibraryExport> exports;
    if (directory == nullptr) {
        return exports;
    }
    auto* functions = reinterpret_cast<const DWORD*>(image + directory->AddressOfFunctions);
    auto* names = reinterpret_cast<const DWORD*>(image + directory->AddressOfNames);
    auto* indexes = reinterpret_cast<const WORD*>(image + directory->AddressOfNameOrdinals);
    for (DWORD i = 0; i < directory->NumberOfFunctions; ++i) {
        if (functions[i] != 0) {  // an unused slot between ordinals
            exports.push_back({directory->Base + i, "(no name)"});
        }
    }
    for (DWORD n = 0; n < directory->NumberOfNames; ++n) {
        const DWORD ordinal = directory->Base + indexes[n];
        auto at = std::find_if(exports.begin(), exports.end(),
                               [&](const LibraryExport& each) { return each.ordinal == ordinal; });
        if (at != exports.end()) {
            at->name = reinterpret_cast<const char*>(image + names[n]);
        }
    }
    return exports;
}

std::string LibraryVersion(HMODULE module, const std::string&) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE* block = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    // The fixed part follows the block's header and key, on a 4-byte boundary, and opens with
    // its signature.
    for (DWORD at = 0; block != nullptr && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO fixed;
        memcpy(&fixed, block + at, sizeof(fixed));
        if (fixed.dwSignature == 0xFEEF04BD) {
            return std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." +
                   std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
                   std::to_string(HIWORD(fixed.dwFileVersionLS));
        }
    }
    return "unknown";
}

// The loader's path of a module is a full one already.
std::string ShownLibraryPath(const std::string& path) {
    return path;
}

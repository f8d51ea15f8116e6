// The stand-in's registry on fuzzed registry files: every key and value the text seems to
// name is opened and queried at several buffer sizes, each buffer exactly as large as the size
// given, directly and through the library's wrappers. No query reports more data placed than
// the buffer holds, and a refused one places nothing.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "vkbcore.h"

namespace {

using vkbfuzz::ExactBuffer;

constexpr char kFill = '\x5A';

struct Named {
    HKEY root;
    std::string subkey;
};

// Keys from "[ROOT\path]" lines and value names from "name"= lines, loosely, as a reader
// might misread them.
void NamesIn(const std::string& text, std::vector<Named>& keys, std::vector<std::string>& values) {
    static const std::pair<const char*, HKEY> roots[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
    size_t start = 0;
    while (start < text.size() && (keys.size() < 6 || values.size() < 6)) {
        size_t end = text.find_first_of("\r\n", start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.size() > 2 && line[0] == '[' && keys.size() < 6) {
            std::string path = line.substr(1, line.find(']') - 1);
            size_t slash = path.find('\\');
            for (const auto& [name, root] : roots) {
                if (path.compare(0, slash, name) == 0) {
                    keys.push_back(
                        {root, slash == std::string::npos ? "" : path.substr(slash + 1)});
                }
            }
        } else if (line.size() > 1 && line[0] == '"' && values.size() < 6) {
            values.push_back(line.substr(1, line.find('"', 1) - 1));
        }
    }
    keys.push_back({HKEY_LOCAL_MACHINE, "Software"});
    values.push_back("");
}

// One value of an open key, asked for its size and then at sizes around it.
void QueryAtSizes(HKEY key, const char* name, DWORD extra) {
    DWORD type = 0;
    DWORD needed = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &needed) != ERROR_SUCCESS) {
        return;
    }
    const DWORD sizes[] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, needed - 1, needed, needed + 1, needed + extra};
    for (DWORD size : sizes) {
        if (size > (1u << 20)) {
            continue;
        }
        ExactBuffer buffer(size, kFill);
        DWORD reported = size;
        LSTATUS status = RegQueryValueExA(key, name, nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer.Data()), &reported);
        if (status == ERROR_SUCCESS) {
            VKB_FUZZ_CHECK(reported <= size);
            VKB_FUZZ_CHECK(reported == needed);
        } else {
            VKB_FUZZ_CHECK(status == ERROR_MORE_DATA);
            VKB_FUZZ_CHECK(size < needed && reported == needed);
            VKB_FUZZ_CHECK(buffer.AllAre(kFill));
        }
        DWORD wrapped = size;
        ExactBuffer again(size, kFill);
        SrvcResult result = AuSrvcRegQueryValue(key, name, nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(again.Data()), &wrapped);
        VKB_FUZZ_CHECK((result == SRVC_OK) == (status == ERROR_SUCCESS));
        VKB_FUZZ_CHECK(result != SRVC_OK || wrapped <= size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VKB_REGISTRY", vkbfuzz::WorkPath("registry.reg").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const DWORD extra = input.ConsumeIntegralInRange<DWORD>(2, 4096);
    const std::string text = input.ConsumeRemainingBytesAsString();
    vkbfuzz::ReplaceFile(vkbfuzz::WorkPath("registry.reg"), text);
    std::vector<Named> keys;
    std::vector<std::string> values;
    NamesIn(text, keys, values);
    for (const Named& named : keys) {
        HKEY key = nullptr;
        if (AuSrvcRegOpenKey(named.root, named.subkey.c_str(), 0, KEY_READ, &key) != SRVC_OK) {
            VKB_FUZZ_CHECK(key == nullptr);
            continue;
        }
        for (const std::string& name : values) {
            QueryAtSizes(key, name.c_str(), extra);
            ExactBuffer block(8, kFill);
            DWORD blockSize = 8;
            if (AuSrvcGetRegValue(named.root, named.subkey.c_str(), name.c_str(), nullptr,
                                  reinterpret_cast<BYTE*>(block.Data()), &blockSize) == SRVC_OK) {
                VKB_FUZZ_CHECK(blockSize <= 8);
            }
        }
        VKB_FUZZ_CHECK(AuSrvcRegCloseKey(key) == SRVC_OK);
    }
    return 0;
}

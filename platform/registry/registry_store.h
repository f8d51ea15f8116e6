// The registry's contents as read from one registry file: a tree of keys under each
// predefined root. A RegistryHive is never changed once parsed; opened keys share it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vkbplatform.h"

namespace vkbplatform {

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keys nest at most this many levels below their root, as on the platform; the parser drops
// a deeper key with its values and reads on.
constexpr size_t kRegistryMaxDepth = 512;

struct RegistryKey {
    // Both maps are keyed by the ASCII-folded name, so lookups ignore case.
    std::map<std::string, std::unique_ptr<RegistryKey>> subkeys;
    std::map<std::string, RegistryValue> values;  // "" is the default value

    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Releases the whole tree below without recursion and without allocating, however deep it
    // is: the keys still to release are chained through `nextToRelease`.
    ~RegistryKey();

  private:
    std::unique_ptr<RegistryKey> nextToRelease;
};

// The predefined roots, by their handle's low bits (HKEY_CLASSES_ROOT 0 ... HKEY_CURRENT_CONFIG
// 5; 4 is the performance-data key, which the stand-in does not provide).
constexpr int kRegistryRootCount = 6;

struct RegistryHive {
    RegistryKey roots[kRegistryRootCount];
};

// The index of a predefined root key, or -1 for any other handle.
int RegistryRootIndex(HKEY key);

std::string RegistryFoldName(const std::string& name);

// Parses the text of a registry file (see vkbplatform.h for the format); a file without a
// known header gives an empty hive.
std::unique_ptr<RegistryHive> RegistryParseFile(const std::string& bytes);

}  // namespace vkbplatform

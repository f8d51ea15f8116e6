// The parser of registry files in the platform's export format. It is fed whatever file the
// stand-in was pointed at, so every field is bounded and checked, and a line that does not
// parse is passed over rather than guessed at.
//
// The format read, the platform's registry export format:
//   - Encoding: 8-bit text (UTF-8, with or without its byte-order mark) or UTF-16LE with its
//     byte-order mark; the stand-in's 8-bit character set is UTF-8.
//   - First non-blank line: "REGEDIT4" or "Windows Registry Editor Version 5.00".
//   - Blank lines and lines beginning with ';' are ignored.
//   - "[ROOT\path\to\key]" opens a key, making it and its parents; ROOT is one of
//     HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
//     HKEY_CURRENT_CONFIG. "[-ROOT\path]" removes that key and everything below it.
//   - Values of the latest key: "name"=data, or @=data for the default value; within quotes
//     \\ stands for a backslash and \" for a quote. Data: "text" (REG_SZ), dword:1a2b3c4d
//     (REG_DWORD, at most 8 hex digits), hex:01,02 (REG_BINARY), hex(N):... (type N, N in
//     hex: hex(2) REG_EXPAND_SZ, hex(7) REG_MULTI_SZ, hex(b) REG_QWORD), or - to remove the
//     value. In a version 5.00 file the bytes of hex(1), hex(2) and hex(7) are UTF-16LE and
//     are read as 8-bit text; in a REGEDIT4 file they are 8-bit text already. A line that
//     ends in a backslash continues on the next line (leading blanks there are skipped).
//   - Key and value names are matched without regard to ASCII case. Lines that do not parse,
//     and values before the first valid key, are ignored.
#include <stdint.h>
#include <string.h>

#include <optional>
#include <string_view>

#include "common/hex_number.h"
#include "platform/registry/registry_store.h"

namespace vkbplatform {

namespace {

constexpr const char* kRootNames[kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT",  "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", nullptr,
    "HKEY_CURRENT_CONFIG"};

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(const BYTE* bytes, size_t size) {
    std::string out;
    size_t units = size / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            uint32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           RegistryFoldName(std::string(text.substr(0, prefix.size()))) ==
               RegistryFoldName(std::string(prefix));
}

// A quoted text at the start of `text` ("...", with \\ and \" escaped); on success `text` is
// left just past the closing quote.
std::optional<std::string> TakeQuoted(std::string_view& text) {
    if (text.empty() || text[0] != '"') {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            c = text[++i];
        }
        out += c;
    }
    return std::nullopt;
}

// "01,02, ab" -> bytes; empty text is no bytes.
std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view text) {
    std::vector<BYTE> bytes;
    text = Trim(text);
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        std::optional<BYTE> byte = item.size() == 2 ? HexNumber<BYTE>(item) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        if (Trim(text).empty()) {
            return std::nullopt;  // a trailing comma: the rest of the value is missing
        }
    }
    return bytes;
}

std::vector<BYTE> TextBytes(const std::string& text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The data after '='. nullopt for data that does not parse; a value of type REG_NONE with
// the marker `remove` set for "-".
struct ParsedData {
    RegistryValue value;
    bool remove = false;
};

std::optional<ParsedData> ParseData(std::string_view text, int version) {
    ParsedData parsed;
    text = Trim(text);
    if (text == "-") {
        parsed.remove = true;
        return parsed;
    }
    if (!text.empty() && text[0] == '"') {
        std::optional<std::string> quoted = TakeQuoted(text);
        if (!quoted || !Trim(text).empty()) {
            return std::nullopt;
        }
        parsed.value.type = REG_SZ;
        parsed.value.data = TextBytes(*quoted);
        return parsed;
    }
    if (StartsWithFolded(text, "dword:")) {
        std::optional<uint32_t> dword = HexNumber<uint32_t>(Trim(text.substr(6)));
        if (!dword) {
            return std::nullopt;
        }
        const uint32_t number = *dword;
        parsed.value.type = REG_DWORD;
        parsed.value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        return parsed;
    }
    if (!StartsWithFolded(text, "hex")) {
        return std::nullopt;
    }
    text.remove_prefix(3);
    DWORD type = REG_BINARY;
    if (!text.empty() && text[0] == '(') {
        size_t close = text.find(')');
        std::optional<DWORD> number = close == std::string_view::npos
                                          ? std::nullopt
                                          : HexNumber<DWORD>(text.substr(1, close - 1));
        if (!number) {
            return std::nullopt;
        }
        type = *number;
        text.remove_prefix(close + 1);
    }
    if (text.empty() || text[0] != ':') {
        return std::nullopt;
    }
    std::optional<std::vector<BYTE>> bytes = ParseHexBytes(text.substr(1));
    if (!bytes) {
        return std::nullopt;
    }
    bool wideText =
        version == 5 && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ);
    if (wideText) {
        std::string narrow = Utf16ToUtf8(bytes->data(), bytes->size());
        bytes->assign(narrow.begin(), narrow.end());
    }
    parsed.value.type = type;
    parsed.value.data = std::move(*bytes);
    return parsed;
}

// Splits "ROOT\a\b" into the root's index and the folded names below it; nullopt for an
// unknown root or an empty name.
struct KeyPath {
    int root = -1;
    std::vector<std::string> names;
};

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
    KeyPath path;
    size_t slash = text.find('\\');
    std::string rootName = RegistryFoldName(std::string(text.substr(0, slash)));
    for (int index = 0; index < kRegistryRootCount; ++index) {
        if (kRootNames[index] != nullptr && rootName == RegistryFoldName(kRootNames[index])) {
            path.root = index;
        }
    }
    if (path.root < 0) {
        return std::nullopt;
    }
    while (slash != std::string_view::npos) {
        text.remove_prefix(slash + 1);
        slash = text.find('\\');
        std::string_view name = text.substr(0, slash);
        if (name.empty() || path.names.size() == kRegistryMaxDepth) {
            return std::nullopt;  // an empty name, or a key deeper than the platform allows
        }
        path.names.push_back(RegistryFoldName(std::string(name)));
    }
    return path;
}

RegistryKey* MakeKey(RegistryHive& hive, const KeyPath& path) {
    RegistryKey* key = &hive.roots[path.root];
    for (const std::string& name : path.names) {
        std::unique_ptr<RegistryKey>& child = key->subkeys[name];
        if (child == nullptr) {
            child = std::make_unique<RegistryKey>();
        }
        key = child.get();
    }
    return key;
}

void RemoveKey(RegistryHive& hive, const KeyPath& path) {
    if (path.names.empty()) {
        return;  // a root is never removed
    }
    RegistryKey* parent = &hive.roots[path.root];
    for (size_t i = 0; i + 1 < path.names.size(); ++i) {
        auto found = parent->subkeys.find(path.names[i]);
        if (found == parent->subkeys.end()) {
            return;
        }
        parent = found->second.get();
    }
    parent->subkeys.erase(path.names.back());
}

// The file as 8-bit text: UTF-16LE (with its byte-order mark) converted, a UTF-8 mark
// dropped.
std::string DecodeFile(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF &&
        static_cast<BYTE>(bytes[1]) == 0xFE) {
        return Utf16ToUtf8(reinterpret_cast<const BYTE*>(bytes.data()) + 2, bytes.size() - 2);
    }
    if (bytes.size() >= 3 && memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) {
        return bytes.substr(3);
    }
    return bytes;
}

// The file's logical lines: line ends of any kind, and a line that ends in a backslash
// joined with the next one.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    size_t position = 0;
    while (position <= text.size()) {
        size_t end = text.find_first_of("\r\n", position);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + position, end - position);
        if (continuing) {
            line = Trim(line);
        }
        std::string_view trimmed = Trim(line);
        continuing = !trimmed.empty() && trimmed.back() == '\\' && trimmed.front() != '[';
        if (continuing) {
            current.append(line.substr(0, line.find_last_of('\\')));
        } else {
            current.append(line);
            lines.push_back(std::move(current));
            current.clear();
        }
        if (end == text.size()) {
            break;
        }
        position =
            end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    if (!current.empty()) {
        lines.push_back(std::move(current));
    }
    return lines;
}

}  // namespace

RegistryKey::~RegistryKey() {
    std::unique_ptr<RegistryKey> pending;
    auto takeSubkeys = [&pending](RegistryKey& key) {
        for (auto& entry : key.subkeys) {
            entry.second->nextToRelease = std::move(pending);
            pending = std::move(entry.second);
        }
        key.subkeys.clear();
    };
    takeSubkeys(*this);
    while (pending != nullptr) {
        std::unique_ptr<RegistryKey> key = std::move(pending);
        pending = std::move(key->nextToRelease);
        takeSubkeys(*key);
    }  // each key is released with no subkeys and no chain left in it
}

int RegistryRootIndex(HKEY key) {
    auto value = reinterpret_cast<ULONG_PTR>(key);
    ULONG_PTR base = reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT);
    if (value < base || value - base >= static_cast<ULONG_PTR>(kRegistryRootCount) ||
        kRootNames[value - base] == nullptr) {
        return -1;
    }
    return static_cast<int>(value - base);
}

std::string RegistryFoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::unique_ptr<RegistryHive> RegistryParseFile(const std::string& bytes) {
    auto hive = std::make_unique<RegistryHive>();
    std::vector<std::string> lines = LogicalLines(DecodeFile(bytes));
    size_t index = 0;
    while (index < lines.size() && Trim(lines[index]).empty()) {
        ++index;
    }
    if (index == lines.size()) {
        return hive;
    }
    std::string_view header = Trim(lines[index++]);
    int version = header == "REGEDIT4"                               ? 4
                  : header == "Windows Registry Editor Version 5.00" ? 5
                                                                     : 0;
    if (version == 0) {
        return hive;
    }
    RegistryKey* key = nullptr;  // the key that value lines go to; null after a bad key line
    for (; index < lines.size(); ++index) {
        std::string_view line = Trim(lines[index]);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            key = nullptr;
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) {
                continue;
            }
            bool removal = line.size() > 1 && line[1] == '-';
            std::optional<KeyPath> path =
                ParseKeyPath(line.substr(removal ? 2 : 1, close - (removal ? 2 : 1)));
            if (path && removal) {
                RemoveKey(*hive, *path);
            } else if (path) {
                key = MakeKey(*hive, *path);
            }
            continue;
        }
        if (key == nullptr) {
            continue;
        }
        std::string name;
        if (line[0] == '@') {
            line.remove_prefix(1);
        } else if (std::optional<std::string> quoted = TakeQuoted(line)) {
            name = std::move(*quoted);
        } else {
            continue;
        }
        line = Trim(line);
        if (line.empty() || line[0] != '=') {
            continue;
        }
        std::optional<ParsedData> data = ParseData(line.substr(1), version);
        if (!data) {
            continue;
        }
        if (data->remove) {
            key->values.erase(RegistryFoldName(name));
        } else {
            key->values[RegistryFoldName(name)] = std::move(data->value);
        }
    }
    return hive;
}

}  // namespace vkbplatform

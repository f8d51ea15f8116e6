// Profile values, names and files for the verbs.
#include "tools/profile_access.h"

#include <string.h>

#include "tools/profile_text.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace {

// Lists come back from the platform as names each ended by a zero; a list that did not fit
// is cut and counted as size - 2, so the buffer grows until the count says it all fitted.
template <typename Read>
std::string ReadList(Read read) {
    // With 4096 bytes a cut list counts 4094, which is not below size - 2, so the read repeats
    // with 8192. Doubling stops at 2^28 bytes, where the result is taken as it is; that bounds the
    // loop and keeps size from overflowing.
    for (DWORD size = 4096;; size *= 2) {
        std::string buffer(size, '\0');
        DWORD count = read(buffer.data(), size);
        if (count < size - 2 || size >= (1u << 28)) {
            buffer.resize(count);
            return buffer;
        }
    }
}

// Cuts the list at its zero bytes: "a\0bc\0" gives "a" and "bc". Empty pieces are dropped, so
// extra closing zeros add no names, and a last name without a zero runs to the end of the list.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> names;
    size_t position = 0;
    while (position < list.size()) {
        size_t end = list.find('\0', position);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > position) {
            names.push_back(list.substr(position, end - position));
        }
        position = end + 1;
    }
    return names;
}

// Converts byte for byte into a buffer of the same length. The length is passed along, so zero
// bytes within a list do not end the conversion early.
std::string Unscrambled(const std::string& stored) {
    std::string plain(stored.size(), '\0');
    SrvcUnscrambleBlock(plain.data(), stored.data(), static_cast<int32_t>(stored.size()));
    return plain;
}

// Two reads with different defaults: only a value that is there answers both alike.
constexpr char kAbsentA[] = "\x01vkbctl-absent-a";
// It must differ from kAbsentA, or an absent key could not be told from a stored value. The escape
// ends at 'v' because that is no hex digit; a letter from a to f there would become part of it.
constexpr char kAbsentB[] = "\x01vkbctl-absent-b";

std::string ReadWithDefault(const ProfileFile& file, const std::string& section,
                            const std::string& key, const char* defaultText) {
    // A count of size - 1 may mean a cut value, so 1023 from the first buffer of 1024 leads to
    // another read with 2048. A value that fits exactly costs one more read and comes back the
    // same.
    for (DWORD size = 1024;; size *= 2) {
        std::string buffer(size, '\0');
        DWORD count = AuSrvcGetPrivateProfileString(section.c_str(), key.c_str(), defaultText,
                                                    buffer.data(), size, file.path.c_str());
        if (count < size - 1 || size >= (1u << 28)) {
            buffer.resize(count);
            return buffer;
        }
    }
}

}  // namespace

ProfileFile InspectProfileFile(const std::string& path) {
    ProfileFile file;
    file.path = path;
    DWORD attributes = GetFileAttributesA(path.c_str());
    file.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!file.exists) {
        // The other flags keep their false defaults, so a missing file counts as plain and
        // writable.
        return file;
    }
    file.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!file.directory) {
        char value[SRVC_SCRAMBLE_NAME_SIZE] = {};
        // This asks the platform directly, with the marker's names in stored form, since the
        // file's kind is not known yet. Without a marker the sentinel comes back as the default,
        // and only the exact stored marker value makes the file scrambled.
        GetPrivateProfileStringA(SRVC_SCRAMBLE_MARKER_SECTION_STORED,
                                 SRVC_SCRAMBLE_MARKER_KEY_STORED, SRVC_SCRAMBLE_SENTINEL, value,
                                 sizeof(value), path.c_str());
        file.scrambled = strcmp(value, SRVC_SCRAMBLE_MARKER_VALUE_STORED) == 0;
    }
    return file;
}

// Text for a plain file passes through unchanged; for a scrambled one the result has the same
// number of bytes.
std::string StoredText(const ProfileFile& file, const std::string& text) {
    if (!file.scrambled) {
        return text;
    }
    std::string stored(text.size(), '\0');
    SrvcScrambleText(stored.data(), text.data(), static_cast<int32_t>(text.size()));
    return stored;
}

std::optional<std::string> ReadProfileValue(const ProfileFile& file, const std::string& section,
                                            const std::string& key) {
    std::string first = ReadWithDefault(file, section, key, kAbsentA);
    // The second read happens only when the first gave kAbsentA. A file that really stores that
    // text answers kAbsentA again, not kAbsentB, and so still yields a value. An empty result is a
    // value as well, not an absence.
    if (first == kAbsentA && ReadWithDefault(file, section, key, kAbsentB) == kAbsentB) {
        return std::nullopt;
    }
    return first;
}

std::optional<int> ReadProfileInt(const ProfileFile& file, const std::string& section,
                                  const std::string& key) {
    INT first = AuSrvcGetPrivateProfileInt(section.c_str(), key.c_str(), 0, file.path.c_str());
    // Defaults 0 and 1 tell a stored 0 from a missing key: a missing key answers 0 then 1, a
    // stored 0 answers 0 twice, and a stored 5 returns after the first read.
    if (first == 0 &&
        AuSrvcGetPrivateProfileInt(section.c_str(), key.c_str(), 1, file.path.c_str()) == 1) {
        return std::nullopt;
    }
    return first;
}

std::vector<std::string> ProfileSectionNames(const ProfileFile& file) {
    // The library's read passes a null section to the platform only for a plain file.
    std::string list = ReadList([&](char* buffer, DWORD size) {
        // For a scrambled file the platform returns the names as stored, so they are converted
        // below. The separators must still be zero bytes after that conversion, because SplitList
        // runs on its result.
        return file.scrambled
                   ? GetPrivateProfileStringA(nullptr, nullptr, "", buffer, size, file.path.c_str())
                   : AuSrvcGetPrivateProfileString(nullptr, nullptr, "", buffer, size,
                                                   file.path.c_str());
    });
    std::vector<std::string> names = SplitList(file.scrambled ? Unscrambled(list) : list);
    if (file.scrambled) {
        std::erase_if(names, [](const std::string& name) {
            return ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_SECTION);
        });
    }
    return names;
}

std::vector<std::string> ProfileKeyNames(const ProfileFile& file, const std::string& section) {
    return SplitList(ReadList([&](char* buffer, DWORD size) {
        return AuSrvcGetPrivateProfileString(section.c_str(), nullptr, "", buffer, size,
                                             file.path.c_str());
    }));
}

// Built on ProfileSectionNames, so the marker section of a scrambled file counts as not there.
// Each call reads the whole list anew.
bool HasProfileSection(const ProfileFile& file, const std::string& section) {
    for (const std::string& name : ProfileSectionNames(file)) {
        if (ProfileNamesEqual(name, section)) {
            return true;
        }
    }
    return false;
}

// Checks section, key and value in that order and returns the first problem. A null key or value
// means there is none to check, so a section can be tested alone.
std::optional<std::string> ProfileEntryProblem(const std::string& section, const std::string* key,
                                               const std::string* value) {
    auto hasBreak = [](const std::string& text) {
        return text.find_first_of("\r\n") != std::string::npos;
    };
    auto trimmed = [](const std::string& text) {
        size_t begin = text.find_first_not_of(" \t");
        size_t end = text.find_last_not_of(" \t");
        // For text of blanks alone both positions are npos, so begin is tested before the length
        // is computed from them.
        return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
    };
    if (trimmed(section).empty()) {
        return "the section name is empty";
    }
    if (hasBreak(section) || section.find(']') != std::string::npos) {
        return "a section name holds no line break and no ']'";
    }
    if (key != nullptr) {
        std::string name = trimmed(*key);
        if (name.empty()) {
            return "the key name is empty";
        }
        // The first character is taken from the trimmed name, so "  ;x" is refused like ";x",
        // while "a;x" passes. The check for an empty name above makes name[0] valid.
        if (hasBreak(*key) || key->find('=') != std::string::npos || name[0] == '[' ||
            name[0] == ';') {
            return "a key name holds no line break and no '=', and does not start with '[' or "
                   "';'";
        }
    }
    if (value != nullptr && hasBreak(*value)) {
        return "a value holds no line break";
    }
    return std::nullopt;
}

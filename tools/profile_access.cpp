// Profile files, their values and their names for the verbs.
#include "tools/profile_access.h"

#include <algorithm>
#include <unordered_set>

#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"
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

std::optional<ProfileFile> LoadProfileFile(const std::string& path, bool mayBeMissing,
                                           int& status) {
    WholeFile read = ReadWholeFile(path);
    if (read.state == WholeFile::State::Refused ||
        (read.state == WholeFile::State::Missing && !mayBeMissing)) {
        status = VkbctlFail(VKBCTL_PROBLEM, read.error);
        return std::nullopt;
    }
    ProfileFile file;
    file.path = path;
    file.exists = read.state == WholeFile::State::Read;
    const DWORD attributes = file.exists ? GetFileAttributesA(path.c_str()) : 0;
    file.readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    file.bytes = std::move(read.bytes);
    file.scrambled = IsScrambledProfileText(file.bytes);
    file.plain =
        file.scrambled ? SubstituteNamesAndValues(file.bytes, ScrambleTable.inverse) : file.bytes;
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
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const ProfileLine& line : SplitProfileLines(file.plain)) {
        std::string name = file.plain.substr(line.nameBegin, line.nameEnd - line.nameBegin);
        if (line.kind == ProfileLineKind::Section && !name.empty() &&
            !(file.scrambled && ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_SECTION)) &&
            seen.insert(FoldedProfileName(name)).second) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool HasProfileSection(const ProfileFile& file, const std::string& section) {
    std::vector<std::string> names = ProfileSectionNames(file);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return ProfileNamesEqual(name, TrimmedProfileName(section));
    });
}

bool HasProfileKey(const ProfileFile& file, const std::string& section, const std::string& key) {
    bool inFirst = false;
    bool seen = false;
    for (const ProfileLine& line : SplitProfileLines(file.plain)) {
        std::string_view name =
            std::string_view(file.plain).substr(line.nameBegin, line.nameEnd - line.nameBegin);
        if (line.kind == ProfileLineKind::Section) {
            if (inFirst) {
                return false;
            }
            inFirst = !seen && ProfileNamesEqual(name, TrimmedProfileName(section));
            seen = seen || inFirst;
        } else if (inFirst && line.kind == ProfileLineKind::Key &&
                   ProfileNamesEqual(name, TrimmedProfileName(key))) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ProfileKeyNames(const ProfileFile& file, const std::string& section) {
    return SplitList(ReadList([&](char* buffer, DWORD size) {
        return AuSrvcGetPrivateProfileString(section.c_str(), nullptr, "", buffer, size,
                                             file.path.c_str());
    }));
}

std::optional<std::string> ProfileEntryProblem(const std::string& section, const std::string* key,
                                               const std::string* value) {
    auto hasBreak = [](const std::string& text) {
        return text.find_first_of("\r\n") != std::string::npos;
    };
    if (TrimmedProfileName(section).empty()) {
        return "the section name is empty";
    }
    if (hasBreak(section) || section.find(']') != std::string::npos) {
        return "a section name holds no line break and no ']'";
    }
    if (key != nullptr) {
        std::string_view name = TrimmedProfileName(*key);
        if (name.empty()) {
            return "the key name is empty";
        }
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

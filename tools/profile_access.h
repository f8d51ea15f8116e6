// What the profile verbs need of a file. Its bytes come from one read (tools/whole_file.h),
// and everything the verbs decide about the file itself (is it scrambled, which sections
// does it hold, what does it say) comes from those bytes; values and key lists as the library
// reads them, and writes, go through the library's exports, which open the file themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A file as the verbs meet it.
struct ProfileFile {
    std::string path;
    bool exists = false;
    bool readOnly = false;   // the platform's read-only attribute
    bool scrambled = false;  // the bytes hold the marker entry, as the library's reads find it
    std::string bytes;       // as stored
    std::string plain;       // the plain form: the bytes, or their names and values unscrambled
};

// The file read once; nothing when it cannot be read (status set, the reason on stderr). A
// missing file is an error unless mayBeMissing; then it is a file that does not exist.
std::optional<ProfileFile> LoadProfileFile(const std::string& path, bool mayBeMissing, int& status);

// A name or value as stored in the file: scrambled for a scrambled file.
std::string StoredText(const ProfileFile& file, const std::string& text);

// The value of section/key as the library reads it, or nothing when the library gives the
// default (the key, its section or the file is missing).
std::optional<std::string> ReadProfileValue(const ProfileFile& file, const std::string& section,
                                            const std::string& key);
// The same for the library's integer read.
std::optional<int> ReadProfileInt(const ProfileFile& file, const std::string& section,
                                  const std::string& key);

// Section names in file order, each once (as its first section spells it), empty names
// left out; a scrambled file's in plain form, without the marker section.
std::vector<std::string> ProfileSectionNames(const ProfileFile& file);
bool HasProfileSection(const ProfileFile& file, const std::string& section);
// Whether the first section of that name, the one the platform reads and edits, holds the key.
bool HasProfileKey(const ProfileFile& file, const std::string& section, const std::string& key);
// The section's key names as the library lists them (plain form for a scrambled file).
std::vector<std::string> ProfileKeyNames(const ProfileFile& file, const std::string& section);

// Why the platform's profile write would refuse the names or the value, or nothing.
std::optional<std::string> ProfileEntryProblem(const std::string& section, const std::string* key,
                                               const std::string* value);

// What the profile verbs need of a file, through the library's exports where one exists:
// values, key lists and writes go through the exports; the marker test and the section list
// of a scrambled file, which no export offers, through the published header and the
// platform's profile read.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A file as the verbs meet it.
struct ProfileFile {
    std::string path;
    bool exists = false;
    bool directory = false;
    bool readOnly = false;
    bool scrambled = false;
};
ProfileFile InspectProfileFile(const std::string& path);

// A name or value as stored in the file: scrambled for a scrambled file.
std::string StoredText(const ProfileFile& file, const std::string& text);

// The value of section/key as the library reads it, or nothing when the library gives the
// default (the key, its section or the file is missing).
std::optional<std::string> ReadProfileValue(const ProfileFile& file, const std::string& section,
                                            const std::string& key);
// The same for the library's integer read.
std::optional<int> ReadProfileInt(const ProfileFile& file, const std::string& section,
                                  const std::string& key);

// Section names in file order, each once; a scrambled file's in plain form, without the
// marker section.
std::vector<std::string> ProfileSectionNames(const ProfileFile& file);
// The section's key names as the library lists them (plain form for a scrambled file).
std::vector<std::string> ProfileKeyNames(const ProfileFile& file, const std::string& section);
bool HasProfileSection(const ProfileFile& file, const std::string& section);

// Why the platform's profile write would refuse the names or the value, or nothing.
std::optional<std::string> ProfileEntryProblem(const std::string& section, const std::string* key,
                                               const std::string* value);

// The parsed form of one profile file's text, and the edits that make a new text from it.
//
// A ProfileText owns the file's bytes and an index into them: every section header and every
// key line, by offset, with hash tables for the lookups of the read path. It is immutable
// once made, so any number of threads may read one at once; the cache hands the same parse
// to all readers until the file changes. Each parse has a serial number of its own, never
// given to another parse in this process, so that a caller may remember what it learnt from
// one parse for as long as it is handed that parse again.
//
// Names match without regard to ASCII case, blanks (space, tab) around them ignored. Where a
// name occurs twice, the first section of that name and the first key of that name within
// it are the ones found.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace vkbplatform {

// What a lookup compares of a name before its bytes: its hash (for a key, mixed with its
// section's name's) and its first 16 bytes with letters folded to lower case, zero beyond
// its end.
struct ProfileNameKey {
    uint64_t hash;
    uint64_t head[2];
    bool operator==(const ProfileNameKey&) const = default;
};

// One "[name]" line and the lines up to the next one.
struct ProfileSection {
    size_t lineBegin;         // start of the header line
    size_t end;               // start of the next header line, or the end of the text
    size_t insertAt;          // just after the last line that is neither blank nor a comment
    bool insertNeedsLineEnd;  // that line is the last of the text and has no line end
    size_t nameBegin, nameLength;
    size_t firstKey, keyCount;  // this section's keys in ProfileText::Keys()
    ProfileNameKey nameKey;
    bool first;  // no earlier section has this name
};

// One "key=value" line.
struct ProfileKey {
    size_t section;
    size_t lineBegin, lineEnd;  // the whole line, its line end included
    size_t nameBegin, nameLength;
    size_t rawValueBegin;            // after '=' and the blanks that follow it
    size_t contentEnd;               // before the line end
    size_t valueBegin, valueLength;  // the value as read: blanks and matching quotes removed
    ProfileNameKey nameKey;
    bool first;  // no earlier key of this name in the section
};

constexpr size_t kNotFound = static_cast<size_t>(-1);

class ProfileText {
  public:
    explicit ProfileText(std::string text);

    const std::string& Text() const { return text_; }
    uint64_t Serial() const { return serial_; }  // never 0
    const std::vector<ProfileSection>& Sections() const { return sections_; }
    const std::vector<ProfileKey>& Keys() const { return keys_; }

    // Index of the section or key, or kNotFound. FindKey of a section that is none (kNotFound,
    // as FindSection gives it) finds no key.
    size_t FindSection(std::string_view name) const;
    size_t FindKey(size_t section, std::string_view name) const;
    // FindKey(FindSection(section), key), or kNotFound when either is missing.
    size_t FindValue(std::string_view section, std::string_view key) const;

    std::string_view SectionName(size_t section) const;
    std::string_view KeyName(size_t key) const;
    std::string_view Value(size_t key) const;

    // The line end that new lines get: that of the first line, LF when there is none.
    std::string_view LineEnd() const { return crlf_ ? "\r\n" : "\n"; }

  private:
    std::string text_;
    uint64_t serial_;
    std::vector<ProfileSection> sections_;
    std::vector<ProfileKey> keys_;
    // Open addressing, power-of-two sizes; a slot holds an index into sections_ or keys_,
    // or kNotFound. Only the first section or key of a name is entered.
    std::vector<size_t> sectionSlots_;
    std::vector<size_t> keySlots_;
    bool crlf_ = false;

    void Parse();
    void AddSection(size_t lineBegin, size_t lineEnd, bool hasLineEnd, size_t open,
                    size_t contentEnd);
    void AddKey(size_t lineBegin, size_t lineEnd, size_t start, size_t contentEnd);
    void BuildTables();
    bool SameSection(size_t index, const ProfileNameKey& key, std::string_view name) const;
    bool SameKey(size_t index, const ProfileNameKey& key, size_t section,
                 std::string_view name) const;
};

// Blanks are space and tab.
std::string_view TrimBlanks(std::string_view text);
bool NamesEqual(std::string_view a, std::string_view b);

// The edits of the write path. Each returns false when the text would not change (and then
// leaves *result alone), else true with the new text in *result.
bool WithValue(const ProfileText& profile, std::string_view section, std::string_view key,
               std::string_view value, std::string* result);
bool WithoutKey(const ProfileText& profile, std::string_view section, std::string_view key,
                std::string* result);
bool WithoutSection(const ProfileText& profile, std::string_view section, std::string* result);

}  // namespace vkbplatform

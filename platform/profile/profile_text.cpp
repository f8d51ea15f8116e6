// Parsing a profile text into its index, and the lookups of the read path.
//
// The profile file format, as read here and kept by the edits:
//   - "[section]" lines and "key=value" lines. Section and key names (those in the file and
//     those asked for) match without regard to ASCII case; blanks (space, tab) around names
//     and values are ignored; a value in matching single or double quotes is read without
//     them.
//   - A line whose first non-blank character is ';' is a comment; LF and CRLF line ends are
//     both read; every other byte is taken as it is (no escapes, no encoding).
//   - A line in a section with no '=' or an empty name holds no key; lines before the first
//     section hold none either.
//   - Where a name occurs twice, the first section of that name and its first key of that
//     name are the ones read and written; deleting a key removes every line of it from that
//     first section, deleting a section removes every section of the name, each from its
//     header to the next header.
#include "platform/profile/profile_text.h"

#include <string.h>

#include <atomic>
#include <bit>
#include <utility>

namespace vkbplatform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The tables take a hash's low bits for the slot, and the low bits of a product depend only
// on the low bits of what was multiplied: each mix ends by folding the high half down.
uint64_t FoldHigh(uint64_t hash) {
    return hash ^ (hash >> 32);
}

// A key's hash in the table of keys: its name's mixed with its section's name's, so that a
// lookup of a value has both from the names asked for before it has found the section.
uint64_t MixSection(uint64_t hash, uint64_t sectionHash) {
    return FoldHigh((hash ^ (sectionHash * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull);
}

size_t TableSize(size_t entries) {
    size_t size = 8;
    while (size < entries * 2) {
        size *= 2;
    }
    return size;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

namespace {

// Offsets of the text between begin and end with its blanks removed.
std::pair<size_t, size_t> Trimmed(const std::string& text, size_t begin, size_t end) {
    std::string_view trimmed = TrimBlanks(std::string_view(text).substr(begin, end - begin));
    size_t first = static_cast<size_t>(trimmed.data() - text.data());
    return {first, first + trimmed.size()};
}

}  // namespace

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// The words below are little-endian: byte i of a text is byte i of its word.
static_assert(std::endian::native == std::endian::little);

// Up to 8 bytes of text as one word, the missing ones zero, read without touching a byte
// beyond them: the two halves of a short tail overlap, and their common bytes are the same.
[[gnu::always_inline]] inline uint64_t LoadWord(const char* bytes, size_t count) {
    if (count >= 8) {
        uint64_t word;
        memcpy(&word, bytes, 8);
        return word;
    }
    if (count >= 4) {
        uint32_t low, high;
        memcpy(&low, bytes, 4);
        memcpy(&high, bytes + count - 4, 4);
        return low | static_cast<uint64_t>(high) << (8 * (count - 4));
    }
    if (count >= 2) {
        uint16_t low, high;
        memcpy(&low, bytes, 2);
        memcpy(&high, bytes + count - 2, 2);
        return low | static_cast<uint64_t>(high) << (8 * (count - 2));
    }
    return count == 1 ? static_cast<unsigned char>(bytes[0]) : 0;
}

// Up to 8 bytes of text as one word, the missing ones zero, ASCII upper-case letters folded
// to lower case in all of them at once.
[[gnu::always_inline]] inline uint64_t FoldedWord(const char* bytes, size_t count) {
    const uint64_t word = LoadWord(bytes, count);
    const uint64_t low = word & (0x7F * kEveryByte);
    const uint64_t atLeastA = low + (0x80 - 'A') * kEveryByte;
    const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kEveryByte;
    const uint64_t upper = atLeastA & ~aboveZ & ~word & (0x80 * kEveryByte);
    return word | (upper >> 2);
}

// A word at a time, as the hash below: every lookup compares the name it finds.
[[gnu::always_inline]] inline bool EqualNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t at = 0; at < a.size(); at += 8) {
        const size_t count = a.size() - at < 8 ? a.size() - at : 8;
        if (FoldedWord(a.data() + at, count) != FoldedWord(b.data() + at, count)) {
            return false;
        }
    }
    return true;
}

// A name's hash and head, in one pass over its words: every lookup makes one, and a byte at a
// time is a chain of multiplications as long as the name.
[[gnu::always_inline]] inline ProfileNameKey KeyOfName(std::string_view name) {
    ProfileNameKey key{0xCBF29CE484222325ull ^ name.size(), {0, 0}};
    for (size_t at = 0, word = 0; at < name.size(); at += 8, ++word) {
        const uint64_t folded =
            FoldedWord(name.data() + at, name.size() - at < 8 ? name.size() - at : 8);
        if (word < 2) {
            key.head[word] = folded;
        }
        key.hash = (key.hash ^ folded) * 0x9E3779B97F4A7C15ull;
        key.hash ^= key.hash >> 29;
    }
    key.hash = FoldHigh(key.hash * 0xFF51AFD7ED558CCDull);
    return key;
}

// Whether a stored name, with its key, is the name asked for, with its: the bytes beyond the
// head are looked at only when everything else agrees.
[[gnu::always_inline]] inline bool SameName(const ProfileNameKey& storedKey,
                                            std::string_view stored, const ProfileNameKey& askedKey,
                                            std::string_view asked) {
    constexpr size_t kHead = sizeof(ProfileNameKey::head);
    return storedKey == askedKey && stored.size() == asked.size() &&
           (stored.size() <= kHead || EqualNames(stored.substr(kHead), asked.substr(kHead)));
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
    return EqualNames(a, b);
}

namespace {

// The serials of the parses made so far. A forked child goes on from the parent's count: the
// parses it inherited keep theirs, and it hands out new ones only in its own memory.
std::atomic<uint64_t> LastSerial{0};

}  // namespace

ProfileText::ProfileText(std::string text)
    : text_(std::move(text)), serial_(LastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {
    Parse();
    BuildTables();
}

void ProfileText::Parse() {
    const size_t size = text_.size();
    const char* data = text_.data();
    const void* firstBreak = memchr(data, '\n', size);
    crlf_ = firstBreak != nullptr && firstBreak != data &&
            static_cast<const char*>(firstBreak)[-1] == '\r';
    size_t position = 0;
    while (position < size) {
        const size_t lineBegin = position;
        const void* found = memchr(data + position, '\n', size - position);
        size_t contentEnd =
            found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
        const size_t lineEnd = found ? contentEnd + 1 : size;
        if (contentEnd > lineBegin && data[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        size_t start = lineBegin;
        while (start < contentEnd && IsBlank(data[start])) {
            ++start;
        }
        position = lineEnd;
        if (start == contentEnd || data[start] == ';') {
            continue;  // blank line or comment
        }
        if (data[start] == '[') {
            AddSection(lineBegin, lineEnd, found != nullptr, start, contentEnd);
            continue;
        }
        if (sections_.empty()) {
            continue;  // before the first section: holds no key
        }
        ProfileSection& current = sections_.back();
        current.insertAt = lineEnd;
        current.insertNeedsLineEnd = found == nullptr;
        AddKey(lineBegin, lineEnd, start, contentEnd);
    }
    if (!sections_.empty()) {
        sections_.back().end = size;
    }
}

void ProfileText::AddSection(size_t lineBegin, size_t lineEnd, bool hasLineEnd, size_t open,
                             size_t contentEnd) {
    if (!sections_.empty()) {
        sections_.back().end = lineBegin;
    }
    const void* close = memchr(text_.data() + open + 1, ']', contentEnd - open - 1);
    size_t nameEnd =
        close ? static_cast<size_t>(static_cast<const char*>(close) - text_.data()) : contentEnd;
    auto [nameBegin, trimmedEnd] = Trimmed(text_, open + 1, nameEnd);
    ProfileSection section{};
    section.lineBegin = lineBegin;
    section.end = text_.size();
    section.insertAt = lineEnd;
    section.insertNeedsLineEnd = !hasLineEnd;
    section.nameBegin = nameBegin;
    section.nameLength = trimmedEnd - nameBegin;
    section.firstKey = keys_.size();
    section.keyCount = 0;
    section.nameKey = KeyOfName(std::string_view(text_).substr(nameBegin, section.nameLength));
    section.first = true;
    sections_.push_back(section);
}

void ProfileText::AddKey(size_t lineBegin, size_t lineEnd, size_t start, size_t contentEnd) {
    const void* equals = memchr(text_.data() + start, '=', contentEnd - start);
    if (equals == nullptr) {
        return;  // a line without '=' holds no key
    }
    const size_t equalsAt = static_cast<size_t>(static_cast<const char*>(equals) - text_.data());
    auto [nameBegin, nameEnd] = Trimmed(text_, start, equalsAt);
    if (nameEnd == nameBegin) {
        return;
    }
    auto [valueBegin, valueEnd] = Trimmed(text_, equalsAt + 1, contentEnd);
    ProfileKey key{};
    key.section = sections_.size() - 1;
    key.lineBegin = lineBegin;
    key.lineEnd = lineEnd;
    key.nameBegin = nameBegin;
    key.nameLength = nameEnd - nameBegin;
    key.rawValueBegin = valueBegin;
    key.contentEnd = contentEnd;
    if (valueEnd - valueBegin >= 2 && (text_[valueBegin] == '"' || text_[valueBegin] == '\'') &&
        text_[valueEnd - 1] == text_[valueBegin]) {
        ++valueBegin;
        --valueEnd;
    }
    key.valueBegin = valueBegin;
    key.valueLength = valueEnd - valueBegin;
    key.nameKey = KeyOfName(std::string_view(text_).substr(nameBegin, key.nameLength));
    key.nameKey.hash = MixSection(key.nameKey.hash, sections_.back().nameKey.hash);
    key.first = true;
    keys_.push_back(key);
    ++sections_.back().keyCount;
}

namespace {

// The slot of an open-addressing table that holds the entry for which same(index) is true,
// or the empty slot where the probe for it ends.
template <typename Same>
size_t Probe(const std::vector<size_t>& slots, uint64_t hash, Same&& same) {
    const size_t mask = slots.size() - 1;
    size_t slot = hash & mask;
    while (slots[slot] != kNotFound && !same(slots[slot])) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

}  // namespace

void ProfileText::BuildTables() {
    // Sections and keys of one name are looked up through the first; later ones are still
    // indexed (for deleting them) but never entered in the table.
    sectionSlots_.assign(TableSize(sections_.size()), kNotFound);
    for (size_t index = 0; index < sections_.size(); ++index) {
        size_t slot = Probe(sectionSlots_, sections_[index].nameKey.hash, [&](size_t other) {
            return SameSection(other, sections_[index].nameKey, SectionName(index));
        });
        sections_[index].first = sectionSlots_[slot] == kNotFound;
        if (sections_[index].first) {
            sectionSlots_[slot] = index;
        }
    }
    keySlots_.assign(TableSize(keys_.size()), kNotFound);
    for (size_t index = 0; index < keys_.size(); ++index) {
        const ProfileKey& key = keys_[index];
        size_t slot = Probe(keySlots_, key.nameKey.hash, [&](size_t other) {
            return SameKey(other, key.nameKey, key.section, KeyName(index));
        });
        keys_[index].first = keySlots_[slot] == kNotFound;
        if (keys_[index].first) {
            keySlots_[slot] = index;
        }
    }
}

bool ProfileText::SameSection(size_t index, const ProfileNameKey& key,
                              std::string_view name) const {
    return SameName(sections_[index].nameKey, SectionName(index), key, name);
}

bool ProfileText::SameKey(size_t index, const ProfileNameKey& key, size_t section,
                          std::string_view name) const {
    return keys_[index].section == section &&
           SameName(keys_[index].nameKey, KeyName(index), key, name);
}

namespace {

// A name asked for, without its blanks; most have none.
std::string_view AskedName(std::string_view name) {
    return name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back())) ? name
                                                                             : TrimBlanks(name);
}

}  // namespace

size_t ProfileText::FindSection(std::string_view name) const {
    name = AskedName(name);
    const ProfileNameKey key = KeyOfName(name);
    return sectionSlots_[Probe(sectionSlots_, key.hash,
                               [&](size_t index) { return SameSection(index, key, name); })];
}

size_t ProfileText::FindKey(size_t section, std::string_view name) const {
    if (section >= sections_.size()) {
        return kNotFound;  // the key's hash takes its section's name's
    }
    name = AskedName(name);
    ProfileNameKey key = KeyOfName(name);
    key.hash = MixSection(key.hash, sections_[section].nameKey.hash);
    return keySlots_[Probe(keySlots_, key.hash,
                           [&](size_t index) { return SameKey(index, key, section, name); })];
}

// Both keys first: the probe for the key may then go ahead while the one for the section is
// still under way.
size_t ProfileText::FindValue(std::string_view section, std::string_view key) const {
    section = AskedName(section);
    key = AskedName(key);
    const ProfileNameKey sectionKey = KeyOfName(section);
    ProfileNameKey keyKey = KeyOfName(key);
    keyKey.hash = MixSection(keyKey.hash, sectionKey.hash);
    const size_t found = sectionSlots_[Probe(sectionSlots_, sectionKey.hash, [&](size_t index) {
        return SameSection(index, sectionKey, section);
    })];
    if (found == kNotFound) {
        return kNotFound;
    }
    return keySlots_[Probe(keySlots_, keyKey.hash,
                           [&](size_t index) { return SameKey(index, keyKey, found, key); })];
}

std::string_view ProfileText::SectionName(size_t section) const {
    return std::string_view(text_).substr(sections_[section].nameBegin,
                                          sections_[section].nameLength);
}

std::string_view ProfileText::KeyName(size_t key) const {
    return std::string_view(text_).substr(keys_[key].nameBegin, keys_[key].nameLength);
}

std::string_view ProfileText::Value(size_t key) const {
    return std::string_view(text_).substr(keys_[key].valueBegin, keys_[key].valueLength);
}

}  // namespace vkbplatform

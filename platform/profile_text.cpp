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
#include "profile_text.h"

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

uint64_t MixSection(uint64_t hash, size_t section) {
    return FoldHigh((hash ^ (static_cast<uint64_t>(section) * 0x9E3779B97F4A7C15ull)) *
                    0xFF51AFD7ED558CCDull);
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
uint64_t LoadWord(const char* bytes, size_t count) {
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
uint64_t FoldedWord(const char* bytes, size_t count) {
    const uint64_t word = LoadWord(bytes, count);
    const uint64_t low = word & (0x7F * kEveryByte);
    const uint64_t atLeastA = low + (0x80 - 'A') * kEveryByte;
    const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kEveryByte;
    const uint64_t upper = atLeastA & ~aboveZ & ~word & (0x80 * kEveryByte);
    return word | (upper >> 2);
}

}  // namespace

// A word at a time, as the hash below: every lookup compares the name it finds.
bool NamesEqual(std::string_view a, std::string_view b) {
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

// A word at a time: every lookup hashes its name, and a byte at a time is a chain of
// multiplications as long as the name.
uint64_t NameHash(std::string_view name) {
    uint64_t hash = 0xCBF29CE484222325ull ^ name.size();
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        hash = (hash ^ FoldedWord(name.data() + at, 8)) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    if (at < name.size()) {
        hash = (hash ^ FoldedWord(name.data() + at, name.size() - at)) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    return FoldHigh(hash * 0xFF51AFD7ED558CCDull);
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
    section.hash = NameHash(std::string_view(text_).substr(nameBegin, section.nameLength));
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
    key.hash = MixSection(NameHash(std::string_view(text_).substr(nameBegin, key.nameLength)),
                          key.section);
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
        size_t slot = Probe(sectionSlots_, sections_[index].hash, [&](size_t other) {
            return SameSection(other, sections_[index].hash, SectionName(index));
        });
        sections_[index].first = sectionSlots_[slot] == kNotFound;
        if (sections_[index].first) {
            sectionSlots_[slot] = index;
        }
    }
    keySlots_.assign(TableSize(keys_.size()), kNotFound);
    for (size_t index = 0; index < keys_.size(); ++index) {
        const ProfileKey& key = keys_[index];
        size_t slot = Probe(keySlots_, key.hash, [&](size_t other) {
            return SameKey(other, key.hash, key.section, KeyName(index));
        });
        keys_[index].first = keySlots_[slot] == kNotFound;
        if (keys_[index].first) {
            keySlots_[slot] = index;
        }
    }
}

bool ProfileText::SameSection(size_t index, uint64_t hash, std::string_view name) const {
    return sections_[index].hash == hash && NamesEqual(SectionName(index), name);
}

bool ProfileText::SameKey(size_t index, uint64_t hash, size_t section,
                          std::string_view name) const {
    return keys_[index].hash == hash && keys_[index].section == section &&
           NamesEqual(KeyName(index), name);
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
    const uint64_t hash = NameHash(name);
    return sectionSlots_[Probe(sectionSlots_, hash,
                               [&](size_t index) { return SameSection(index, hash, name); })];
}

size_t ProfileText::FindKey(size_t section, std::string_view name) const {
    name = AskedName(name);
    const uint64_t hash = MixSection(NameHash(name), section);
    return keySlots_[Probe(keySlots_, hash,
                           [&](size_t index) { return SameKey(index, hash, section, name); })];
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

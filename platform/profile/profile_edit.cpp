// The edits of the write path: each makes the new text of a file from its parse, touching
// only the lines it concerns, so comments, order, blank lines and line ends stay as they were.
#include <string>

#include "platform/profile/profile_text.h"

namespace vkbplatform {

namespace {

// The text with the byte ranges [begin, end) of the given pairs (ascending, disjoint) cut out.
std::string WithoutRanges(const std::string& text,
                          const std::vector<std::pair<size_t, size_t>>& ranges) {
    std::string result;
    result.reserve(text.size());
    size_t kept = 0;
    for (const auto& [begin, end] : ranges) {
        result.append(text, kept, begin - kept);
        kept = end;
    }
    result.append(text, kept, std::string::npos);
    return result;
}

// Ends the text's last line before a line is added after it. A last line ended by a bare CR
// is read as if the CR were its line end (the parser takes one CR off before a line's end),
// so it gets only the LF: another CR would become part of its value.
void EndLastLine(std::string* text, std::string_view lineEnd) {
    if (text->empty() || text->back() == '\n') {
        return;
    }
    if (text->back() == '\r') {
        *text += '\n';
    } else {
        *text += lineEnd;
    }
}

}  // namespace

bool WithValue(const ProfileText& profile, std::string_view section, std::string_view key,
               std::string_view value, std::string* result) {
    const std::string& text = profile.Text();
    const std::string_view lineEnd = profile.LineEnd();
    size_t sectionIndex = profile.FindSection(section);
    if (sectionIndex == kNotFound) {
        std::string next = text;
        EndLastLine(&next, lineEnd);
        next.append("[").append(section).append("]").append(lineEnd);
        next.append(key).append("=").append(value).append(lineEnd);
        *result = std::move(next);
        return true;
    }
    size_t keyIndex = profile.FindKey(sectionIndex, key);
    if (keyIndex != kNotFound) {
        // The line keeps everything up to its old value, whose blanks and quotes go with it.
        const ProfileKey& found = profile.Keys()[keyIndex];
        std::string_view old(text.data() + found.rawValueBegin,
                             found.contentEnd - found.rawValueBegin);
        if (old == value) {
            return false;
        }
        std::string next;
        next.reserve(text.size() + value.size());
        next.append(text, 0, found.rawValueBegin).append(value);
        next.append(text, found.contentEnd, std::string::npos);
        *result = std::move(next);
        return true;
    }
    const ProfileSection& found = profile.Sections()[sectionIndex];
    std::string next;
    next.reserve(text.size() + key.size() + value.size() + 4);
    next.append(text, 0, found.insertAt);
    if (found.insertNeedsLineEnd) {
        EndLastLine(&next, lineEnd);
    }
    next.append(key).append("=").append(value).append(lineEnd);
    next.append(text, found.insertAt, std::string::npos);
    *result = std::move(next);
    return true;
}

bool WithoutKey(const ProfileText& profile, std::string_view section, std::string_view key,
                std::string* result) {
    size_t sectionIndex = profile.FindSection(section);
    if (sectionIndex == kNotFound) {
        return false;
    }
    const ProfileSection& found = profile.Sections()[sectionIndex];
    std::vector<std::pair<size_t, size_t>> lines;
    std::string_view name = TrimBlanks(key);
    for (size_t index = found.firstKey; index < found.firstKey + found.keyCount; ++index) {
        if (NamesEqual(profile.KeyName(index), name)) {
            lines.emplace_back(profile.Keys()[index].lineBegin, profile.Keys()[index].lineEnd);
        }
    }
    if (lines.empty()) {
        return false;
    }
    *result = WithoutRanges(profile.Text(), lines);
    return true;
}

bool WithoutSection(const ProfileText& profile, std::string_view section, std::string* result) {
    std::vector<std::pair<size_t, size_t>> ranges;
    std::string_view name = TrimBlanks(section);
    for (size_t index = 0; index < profile.Sections().size(); ++index) {
        if (NamesEqual(profile.SectionName(index), name)) {
            ranges.emplace_back(profile.Sections()[index].lineBegin, profile.Sections()[index].end);
        }
    }
    if (ranges.empty()) {
        return false;
    }
    *result = WithoutRanges(profile.Text(), ranges);
    return true;
}

}  // namespace vkbplatform

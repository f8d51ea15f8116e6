// Profile lines as the platform reads them, and the scrambled form of a whole file.
#include "tools/profile_text.h"

#include "vkbscramble.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the value is between a matching pair of quotes (single or double), which the
// platform's read takes off.
bool IsQuoted(std::string_view value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

// [begin, end) of text with blanks removed at both ends.
void Trim(std::string_view text, size_t& begin, size_t& end) {
    // Only the offsets move and the text stays as it is: "  ab " with 0 and 5 becomes 2 and 4. A
    // range of nothing but blanks ends with begin equal to end, and the second loop then has
    // nothing to do.
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
}

// Offsets in the result count from the start of the whole text, not of the line, so callers can
// apply them to the text directly. "Size = 12" at the start of a text gives the name [0, 4) and
// the value [7, 9).
ProfileLine ClassifyLine(std::string_view text, size_t number, size_t begin, size_t contentEnd,
                         size_t end) {
    // Starts as Other with empty name and value ranges, which is what a line without '=' keeps.
    ProfileLine line{ProfileLineKind::Other, number, begin, contentEnd, end, 0, 0, 0, 0, false};
    size_t start = begin;
    while (start < contentEnd && IsBlank(text[start])) {
        ++start;
    }
    if (start == contentEnd) {
        line.kind = ProfileLineKind::Blank;
    } else if (text[start] == ';') {
        line.kind = ProfileLineKind::Comment;
    } else if (text[start] == '[') {
        line.kind = ProfileLineKind::Section;
        // Cutting the text at contentEnd stops the search from running into the next line, while
        // starting the cut at 0 keeps the found position an offset into the whole text.
        size_t close = text.substr(0, contentEnd).find(']', start + 1);
        line.closed = close != std::string_view::npos;
        line.nameBegin = start + 1;
        // An unclosed header takes the rest of the line as its name.
        line.nameEnd = line.closed ? close : contentEnd;
        Trim(text, line.nameBegin, line.nameEnd);
    } else {
        size_t equals = text.substr(0, contentEnd).find('=', start);
        if (equals != std::string_view::npos) {
            line.nameBegin = start;
            line.nameEnd = equals;
            Trim(text, line.nameBegin, line.nameEnd);
            line.valueBegin = equals + 1;
            line.valueEnd = contentEnd;
            Trim(text, line.valueBegin, line.valueEnd);
            // A line such as "=5" has nothing before the '=' and counts as Other, so its value is
            // not substituted either.
            line.kind =
                line.nameEnd > line.nameBegin ? ProfileLineKind::Key : ProfileLineKind::Other;
        }
    }
    return line;
}

void Substitute(std::string& text, size_t begin, size_t end, const unsigned char* table) {
    for (size_t i = begin; i < end; ++i) {
        // The cast to unsigned char is needed because char may be signed, and a byte from 0x80 up
        // would then index before the table. One byte replaces one byte, so the offsets of all
        // other parts stay valid.
        text[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
    }
}

std::string MarkerLines(std::string_view lineEnd) {
    char marker[64];
    // Copied into a string because the call takes a terminated C string, which a view does not
    // promise.
    const std::string end(lineEnd);
    size_t length = SrvcScrambledMarkerText(marker, sizeof(marker), end.c_str());
    return std::string(marker, length);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    // The size test comes first, as the subtraction would wrap round for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// The [begin, end) ranges follow one another without a gap and cover the whole text, which
// UnscrambleProfileText relies on when it joins lines again. "a\r\nb" gives [0, 3) with content up
// to 1, then [3, 4). A final line end does not start another line, and an empty text has no lines.
std::vector<ProfileLine> SplitProfileLines(std::string_view text) {
    std::vector<ProfileLine> lines;
    size_t position = 0;
    while (position < text.size()) {
        size_t found = text.find('\n', position);
        size_t contentEnd = found == std::string_view::npos ? text.size() : found;
        size_t end = found == std::string_view::npos ? text.size() : found + 1;
        // The first test keeps an empty line from looking at the byte before it, which belongs to
        // the previous line.
        if (contentEnd > position && text[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        lines.push_back(ClassifyLine(text, lines.size() + 1, position, contentEnd, end));
        position = end;
    }
    return lines;
}

std::string_view ProfileValueAsRead(std::string_view text, const ProfileLine& line) {
    std::string_view value = text.substr(line.valueBegin, line.valueEnd - line.valueBegin);
    if (IsQuoted(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::string ProfileValueToStore(std::string_view value) {
    const bool trimmed = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    if (!trimmed && !IsQuoted(value)) {
        return std::string(value);
    }
    std::string stored(1, '"');
    return stored.append(value).append(1, '"');
}

bool IsScrambledProfileText(std::string_view stored) {
    bool inMarker = false;
    for (const ProfileLine& line : SplitProfileLines(stored)) {
        std::string_view name = stored.substr(line.nameBegin, line.nameEnd - line.nameBegin);
        if (line.kind == ProfileLineKind::Section) {
            if (inMarker) {
                return false;  // the first marker section ended without the key
            }
            inMarker = ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_SECTION_STORED);
        } else if (inMarker && line.kind == ProfileLineKind::Key &&
                   ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_KEY_STORED)) {
            return ProfileValueAsRead(stored, line) == SRVC_SCRAMBLE_MARKER_VALUE_STORED;
        }
    }
    return false;
}

std::string SubstituteNamesAndValues(std::string_view text, const unsigned char* table) {
    std::string out(text);
    // Lines are split from the untouched input while out changes. Both have the same length, so
    // the offsets fit either.
    for (const ProfileLine& line : SplitProfileLines(text)) {
        if (line.kind == ProfileLineKind::Section || line.kind == ProfileLineKind::Key) {
            Substitute(out, line.nameBegin, line.nameEnd, table);
        }
        if (line.kind == ProfileLineKind::Key) {
            Substitute(out, line.valueBegin, line.valueEnd, table);
        }
    }
    return out;
}

std::string_view ProfileLineEnd(std::string_view text) {
    size_t found = text.find('\n');
    // Only the first line end decides, even in a text that mixes them; a text without one gets
    // "\n". The views refer to string literals and so stay valid after the return.
    return found != std::string_view::npos && found > 0 && text[found - 1] == '\r' ? "\r\n" : "\n";
}

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Folded by hand and not with tolower, so the locale plays no part and bytes outside A to
        // Z compare as they are.
        char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string FoldedProfileName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::string_view TrimmedProfileName(std::string_view name) {
    size_t begin = 0;
    size_t end = name.size();
    Trim(name, begin, end);
    return name.substr(begin, end - begin);
}

std::string ScrambleProfileText(std::string_view plain) {
    const std::string_view lineEnd = ProfileLineEnd(plain);
    const std::string marker = MarkerLines(lineEnd);
    std::string out = SubstituteNamesAndValues(plain, ScrambleTable.forward);
    // The missing final line end has to be remembered: "x=1" becomes the substituted line, a line
    // end, and the marker without its last line end. UnscrambleProfileText recognises that shape
    // and gives back a text without a final line end.
    if (!plain.empty() && plain.back() != '\n') {
        out.append(lineEnd);
        out.append(std::string_view(marker).substr(0, marker.size() - lineEnd.size()));
        return out;
    }
    return out + marker;
}

std::string UnscrambleProfileText(std::string_view scrambled) {
    const std::string_view lineEnd = ProfileLineEnd(scrambled);
    const std::string marker = MarkerLines(lineEnd);
    std::string_view body = scrambled;
    // A view into marker, which therefore must stay unchanged as long as this is used.
    const std::string_view unended(marker.data(), marker.size() - lineEnd.size());
    // The two endings tested here are the two that ScrambleProfileText produces. A complete marker
    // means that the plain text was empty or ended in a line end; the other form means that it did
    // not, and the line end added before the marker goes too.
    if (EndsWith(body, marker)) {
        body.remove_suffix(marker.size());
    } else if (EndsWith(body, std::string(lineEnd) + std::string(unended))) {
        body.remove_suffix(lineEnd.size() + unended.size());
    } else {
        // Made elsewhere: the marker section goes whole, from its header to the next one.
        std::string rest;
        bool inMarker = false;
        for (const ProfileLine& line : SplitProfileLines(scrambled)) {
            std::string_view bytes = scrambled.substr(line.begin, line.end - line.begin);
            // Only a section header switches the state, so keys, comments and blank lines below
            // the marker's header are dropped with it, and lines before the first section are
            // kept.
            if (line.kind == ProfileLineKind::Section) {
                // Compared with the stored spelling because the text is still scrambled here; the
                // inverse table is applied only to what remains.
                inMarker = scrambled.substr(line.nameBegin, line.nameEnd - line.nameBegin) ==
                           SRVC_SCRAMBLE_MARKER_SECTION_STORED;
            }
            if (!inMarker) {
                rest.append(bytes);
            }
        }
        return SubstituteNamesAndValues(rest, ScrambleTable.inverse);
    }
    return SubstituteNamesAndValues(body, ScrambleTable.inverse);
}

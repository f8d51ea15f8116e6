// The line structure of a profile file as the platform's profile functions read it, and the
// scrambled form built on it. The tables keep every byte of the profile syntax (brackets,
// '=', ';', quotes, blanks, line ends) as it is and map no other byte onto one, so a line
// and its scrambled form split into the same parts: substituting the parts one way and
// back gives the original bytes.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

enum class ProfileLineKind { Blank, Comment, Section, Key, Other };

// One line: [begin, contentEnd) without its line end, [begin, end) with it. For a section,
// name is the text between '[' and the first ']' (or the line's end), blanks removed; for a
// key, name and value are the two sides of the first '=', blanks removed. A line before the
// first section is classified by its shape all the same (the platform ignores it).
struct ProfileLine {
    ProfileLineKind kind;
    size_t number;  // from 1
    size_t begin, contentEnd, end;
    size_t nameBegin, nameEnd;    // Section and Key
    size_t valueBegin, valueEnd;  // Key
    bool closed;                  // Section: has its ']'
};

std::vector<ProfileLine> SplitProfileLines(std::string_view text);

// The value of a key line as the platform's read gives it: blanks taken off its ends, then
// one pair of matching quotes (single or double) around it.
std::string_view ProfileValueAsRead(std::string_view text, const ProfileLine& line);

// What to store so that the platform's read gives value back: the value itself, or, where
// the read would take blanks off its ends or a pair of quotes around it, the value between
// double quotes (which the read takes off again).
std::string ProfileValueToStore(std::string_view value);

// Whether the stored text holds the marker entry where the library's reads look for it: the
// first section of the marker's stored name, its first key of the marker's stored key, and
// that key's value, as read, the stored marker value.
bool IsScrambledProfileText(std::string_view stored);

// The text with every section name, key name and value put through table (comments, blank
// lines and lines that hold no key stay as they are).
std::string SubstituteNamesAndValues(std::string_view text, const unsigned char* table);

// The line end of the text's first line ("\r\n" or "\n"), as the platform writes new lines.
std::string_view ProfileLineEnd(std::string_view text);

// True when names are the same for the platform (ASCII case ignored).
bool ProfileNamesEqual(std::string_view a, std::string_view b);
// The name with ASCII upper-case letters made lower-case: equal for names the platform takes
// for the same.
std::string FoldedProfileName(std::string_view name);
// The name with blanks taken off its ends, as the platform takes a name it is asked for.
std::string_view TrimmedProfileName(std::string_view name);

// A whole scrambled file from a plain text: names and values substituted, and the marker
// entry added at the end (after a line end of its own when the text does not end in one,
// and then without a final line end, so that the text's own ending is kept).
std::string ScrambleProfileText(std::string_view plain);

// The plain text of a scrambled file: the marker entry taken out (the exact form that
// ScrambleProfileText adds at the end; otherwise the whole marker section, from its header
// to the next section) and the rest substituted back.
std::string UnscrambleProfileText(std::string_view scrambled);

// Names to ask a profile for: the section and key names that a fuzzed text seems to hold
// (taken loosely, as a reader might misread them), plus names that are surely absent.
#pragma once

#include <string>
#include <vector>

namespace vkbfuzz {

struct ProfileNames {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
};

// At most `limit` of each, in file order, without their blanks.
inline ProfileNames NamesIn(const std::string& text, size_t limit) {
    auto trim = [](std::string name) {
        size_t begin = name.find_first_not_of(" \t\r");
        size_t end = name.find_last_not_of(" \t\r");
        return begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
    };
    ProfileNames names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::string trimmed = trim(line);
        size_t close = trimmed.find(']');
        if (!trimmed.empty() && trimmed[0] == '[' && close != std::string::npos) {
            if (names.sections.size() < limit) {
                names.sections.push_back(trim(trimmed.substr(1, close - 1)));
            }
        } else if (size_t equals = trimmed.find('='); equals != std::string::npos) {
            if (names.keys.size() < limit) {
                names.keys.push_back(trim(trimmed.substr(0, equals)));
            }
        }
    }
    names.sections.push_back("absent section");
    names.keys.push_back("absent key");
    return names;
}

}  // namespace vkbfuzz

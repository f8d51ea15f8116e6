// vkbctl profile check: what in a profile file the library would not read as its writer
// meant. A scrambled file is checked in its plain form, line for line, its marker section
// left out.
#include <stdio.h>

#include <map>
#include <memory>

#include "tools/json.h"
#include "tools/profile_access.h"
#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"
#include "vkbscramble.h"

namespace {

struct Problem {
    size_t line;
    const char* kind;
    std::string message;
};

// Names compare without regard to ASCII case, as the platform matches them.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

class Checker {
  public:
    Checker(std::string_view text, bool scrambled) : text_(text), scrambled_(scrambled) {}

    std::vector<Problem> Run(std::string_view stored) {
        for (const ProfileLine& line : SplitProfileLines(text_)) {
            switch (line.kind) {
                case ProfileLineKind::Blank:
                case ProfileLineKind::Comment:
                    break;
                case ProfileLineKind::Section:
                    Section(line);
                    break;
                case ProfileLineKind::Key:
                    Key(line, stored);
                    break;
                case ProfileLineKind::Other:
                    if (!inMarker_) {
                        Add(line, "not-an-entry", "neither a section, a key, a comment nor blank");
                    }
                    break;
            }
        }
        return problems_;
    }

  private:
    std::string_view Name(const ProfileLine& line) const {
        return text_.substr(line.nameBegin, line.nameEnd - line.nameBegin);
    }

    void Add(const ProfileLine& line, const char* kind, std::string message) {
        problems_.push_back({line.number, kind, std::move(message)});
    }

    void NameLength(const ProfileLine& line, const char* what) {
        if (Name(line).size() >= SRVC_SCRAMBLE_NAME_SIZE) {
            Add(line, "name-too-long",
                std::string(what) + " name of " + std::to_string(Name(line).size()) +
                    " bytes; the library's scrambled reads take names up to 255");
        }
    }

    void Section(const ProfileLine& line) {
        const std::string name(Name(line));
        inMarker_ =
            scrambled_ && ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_SECTION) && !markerSeen_;
        markerSeen_ = markerSeen_ || inMarker_;
        if (inMarker_) {
            return;
        }
        section_ = name;
        inSection_ = true;
        auto [first, added] = sections_.emplace(Folded(name), line.number);
        if (!added) {
            Add(line, "duplicate-section",
                "section [" + name + "] again (first at line " + std::to_string(first->second) +
                    "); only the first is read");
        }
        keys_ = &sectionKeys_[Folded(name)];
        readable_ = added;
        NameLength(line, "section");
    }

    void Key(const ProfileLine& line, std::string_view stored) {
        if (inMarker_) {
            return;
        }
        const std::string name(Name(line));
        if (!inSection_) {
            Add(line, "key-before-section",
                "key " + name + " before the first section; it is never read");
            return;
        }
        auto [first, added] = keys_->emplace(Folded(name), line.number);
        if (!added && readable_) {
            Add(line, "duplicate-key",
                "key " + name + " again in [" + section_ + "] (first at line " +
                    std::to_string(first->second) + "); only the first is read");
        }
        NameLength(line, "key");
        if (scrambled_ && stored.substr(line.valueBegin, line.valueEnd - line.valueBegin) ==
                              SRVC_SCRAMBLE_SENTINEL) {
            Add(line, "value-reads-absent",
                "the value of " + name +
                    " is stored as " SRVC_SCRAMBLE_SENTINEL
                    ", which the library's scrambled reads take for a missing value");
        }
    }

    std::string_view text_;
    bool scrambled_;
    bool inMarker_ = false;
    bool markerSeen_ = false;
    bool inSection_ = false;
    bool readable_ = true;  // the first section of its name, the one the library reads
    std::string section_;
    std::map<std::string, size_t> sections_;
    std::map<std::string, std::map<std::string, size_t>> sectionKeys_;
    std::map<std::string, size_t>* keys_ = nullptr;
    std::vector<Problem> problems_;
};

struct CheckArguments {
    std::string file;
    bool json = false;
};

int Check(const CheckArguments& a) {
    ProfileFile file = InspectProfileFile(a.file);
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(a.file, bytes, error)) {
        return VkbctlFail(VKBCTL_PROBLEM, error);
    }
    const std::string plain =
        file.scrambled ? SubstituteNamesAndValues(bytes, ScrambleTable.inverse) : bytes;
    std::vector<Problem> problems = Checker(plain, file.scrambled).Run(bytes);
    if (a.json) {
        std::string list = "[";
        for (const Problem& problem : problems) {
            list += (list.size() > 1 ? "," : "") + JsonObject()
                                                       .AddNumber("line", problem.line)
                                                       .AddText("kind", problem.kind)
                                                       .AddText("message", problem.message)
                                                       .Text();
        }
        printf("%s\n", JsonObject()
                           .AddText("file", a.file)
                           .AddBool("scrambled", file.scrambled)
                           .Add("problems", list + "]")
                           .Text()
                           .c_str());
    } else {
        for (const Problem& problem : problems) {
            printf("%s:%zu: %s\n", a.file.c_str(), problem.line, problem.message.c_str());
        }
    }
    return problems.empty() ? VKBCTL_OK : VKBCTL_PROBLEM;
}

}  // namespace

void VkbctlAddProfileCheck(CLI::App& profile) {
    auto a = std::make_shared<CheckArguments>();
    CLI::App* check = VkbctlAddVerb(
        profile, "check",
        "Report, with line numbers, every line of FILE (plain or scrambled) that is neither a "
        "section, a key, a comment nor blank, keys before the first section, duplicate "
        "sections and keys, and names or values the library cannot read back (exit 1 when "
        "anything is reported)",
        a, Check);
    check->add_option("FILE", a->file, "Profile file")->required();
    check->add_flag("--json", a->json, "Print a JSON object with the problems");
}

// vkbctl profile check: what in a profile file the library would not read as its writer
// meant. A scrambled file is checked in its plain form, line for line, its marker section
// left out.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "tools/json.h"
#include "tools/profile_access.h"
#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "vkbscramble.h"

namespace {

// kind is set from string literals, so the pointer outlives the Checker that made the record.
struct Problem {
    size_t line;
    const char* kind;
    std::string message;
};

// A section or key line of a section the library reads, kept for the checks that need the
// whole file: a name stored in plain form in a scrambled file.
struct Entry {
    const ProfileLine* line;
    std::string section;  // the section's plain name, folded
    bool isSection;
};

class Checker {
  public:
    // plain: the text with names and values in plain form; stored: the bytes as stored (the
    // same for a plain file, and split into the same lines).
    Checker(std::string_view plain, std::string_view stored, bool scrambled)
        : text_(plain), stored_(stored), scrambled_(scrambled), lines_(SplitProfileLines(plain)) {}

    std::vector<Problem> Run() {
        for (const ProfileLine& line : lines_) {
            LineEnd(line);
            switch (line.kind) {
                case ProfileLineKind::Blank:
                case ProfileLineKind::Comment:
                    break;
                case ProfileLineKind::Section:
                    Section(line);
                    break;
                case ProfileLineKind::Key:
                    Key(line);
                    break;
                case ProfileLineKind::Other:
                    if (!inMarker_) {
                        Add(line, "not-an-entry", "neither a section, a key, a comment nor blank");
                    }
                    break;
            }
        }
        for (const Entry& entry : entries_) {
            StoredInPlainForm(entry);
        }
        std::stable_sort(problems_.begin(), problems_.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
        return problems_;
    }

  private:
    std::string_view Name(const ProfileLine& line) const {
        return text_.substr(line.nameBegin, line.nameEnd - line.nameBegin);
    }
    std::string_view StoredName(const ProfileLine& line) const {
        return stored_.substr(line.nameBegin, line.nameEnd - line.nameBegin);
    }

    void Add(const ProfileLine& line, const char* kind, std::string message) {
        problems_.push_back({line.number, kind, std::move(message)});
    }

    // The platform ends lines at line feeds only: a carriage return elsewhere than before
    // one joins what follows it to this line (a file with bare CR line ends is one line).
    void LineEnd(const ProfileLine& line) {
        const void* cr = memchr(text_.data() + line.begin, '\r', line.contentEnd - line.begin);
        if (cr != nullptr) {
            const size_t column =
                static_cast<size_t>(static_cast<const char*>(cr) - text_.data()) - line.begin + 1;
            Add(line, "bare-cr",
                "a carriage return without a line feed at column " + std::to_string(column) +
                    "; the library ends lines at line feeds only, so what follows it is read "
                    "as part of this line");
        }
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
        auto [first, added] = sections_.emplace(FoldedProfileName(name), line.number);
        if (!added) {
            Add(line, "duplicate-section",
                "section [" + name + "] again (first at line " + std::to_string(first->second) +
                    "); only the first is read");
        }
        keys_ = &sectionKeys_[FoldedProfileName(name)];
        readable_ = added;
        if (readable_) {
            entries_.push_back({&line, first->first, true});
        }
        NameLength(line, "section");
    }

    void Key(const ProfileLine& line) {
        if (inMarker_) {
            return;
        }
        const std::string name(Name(line));
        if (!inSection_) {
            Add(line, "key-before-section",
                "key " + name + " before the first section; it is never read");
            return;
        }
        auto [first, added] = keys_->emplace(FoldedProfileName(name), line.number);
        if (!added && readable_) {
            Add(line, "duplicate-key",
                "key " + name + " again in [" + section_ + "] (first at line " +
                    std::to_string(first->second) + "); only the first is read");
        }
        if (added && readable_) {
            entries_.push_back({&line, FoldedProfileName(section_), false});
        }
        NameLength(line, "key");
        if (scrambled_ && ProfileValueAsRead(stored_, line) == SRVC_SCRAMBLE_SENTINEL) {
            Add(line, "value-reads-absent",
                "the value of " + name +
                    " is stored as " SRVC_SCRAMBLE_SENTINEL
                    ", which the library's scrambled reads take for a missing value");
        }
    }

    // In a scrambled file the reads look a name up in its scrambled form. A section or key
    // stored under a plain name (as the library's own writes store every name) whose plain
    // form the file also holds scrambled is never read as that name: the reads find the
    // scrambled one. (One whose name the file holds nowhere else reads as the default; that
    // cannot be told from a scrambled name.)
    void StoredInPlainForm(const Entry& entry) {
        if (!scrambled_) {
            return;
        }
        const std::string stored = FoldedProfileName(StoredName(*entry.line));
        const std::map<std::string, size_t>& names =
            entry.isSection ? sections_ : sectionKeys_[entry.section];
        auto found = names.find(stored);
        if (found == names.end() || found->second == entry.line->number) {
            return;
        }
        const std::string shown(StoredName(*entry.line));
        const std::string what =
            entry.isSection ? "section [" + shown + "]" : "key " + shown + " of its section";
        const std::string read = entry.isSection ? "[" + shown + "]" : shown;
        Add(*entry.line, "plain-in-scrambled",
            what +
                " is stored in plain form, as the library's writes store names; this file "
                "is scrambled, and its reads of " +
                read + " find the one at line " + std::to_string(found->second) +
                ", never this one");
    }

    std::string_view text_;
    std::string_view stored_;
    bool scrambled_;
    std::vector<ProfileLine> lines_;
    bool inMarker_ = false;
    bool markerSeen_ = false;
    bool inSection_ = false;
    bool readable_ = true;  // the first section of its name, the one the library reads
    std::string section_;
    std::map<std::string, size_t> sections_;
    std::map<std::string, std::map<std::string, size_t>> sectionKeys_;
    std::map<std::string, size_t>* keys_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<Problem> problems_;
};

struct CheckArguments {
    std::string file;
    bool json = false;
};

int Check(const CheckArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, false, status);
    if (!file) {
        return status;
    }
    std::vector<Problem> problems = Checker(file->plain, file->bytes, file->scrambled).Run();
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
                           .AddBool("scrambled", file->scrambled)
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
        "sections and keys, carriage returns that end no line, names or values the library "
        "cannot read back, and in a scrambled file the sections and keys stored in plain "
        "form under a name that the reads find scrambled elsewhere (exit 1 when anything is "
        "reported)",
        a, Check);
    check->add_option("FILE", a->file, "Profile file")->required();
    check->add_flag("--json", a->json, "Print a JSON object with the problems");
}

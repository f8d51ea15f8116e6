// vkbctl profile scramble/unscramble: the producer of the scrambled form, and its way back.
#include <memory>

#include "tools/profile_access.h"
#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace {

// Each of the two verbs gets an object of its own from AddVerb, kept alive by the callback that
// captures it.
struct ScrambleArguments {
    std::string in;
    std::string out;
    bool force = false;
};

// What in a plain text the scrambled form could not give back, with its line; or nothing.
std::optional<std::string> UnscramblableLine(std::string_view plain) {
    for (const ProfileLine& line : SplitProfileLines(plain)) {
        const std::string at = "line " + std::to_string(line.number) + ": ";
        std::string_view name = plain.substr(line.nameBegin, line.nameEnd - line.nameBegin);
        if (line.kind == ProfileLineKind::Section &&
            ProfileNamesEqual(name, SRVC_SCRAMBLE_MARKER_SECTION)) {
            return at + "the section " SRVC_SCRAMBLE_MARKER_SECTION
                        " is where the scrambled form keeps its marker";
        }
        if ((line.kind == ProfileLineKind::Section || line.kind == ProfileLineKind::Key) &&
            name.size() >= SRVC_SCRAMBLE_NAME_SIZE) {
            return at + "a name of " + std::to_string(name.size()) +
                   " bytes; a scrambled file's names are read up to 255";
        }
        if (line.kind == ProfileLineKind::Key &&
            ProfileValueAsRead(plain, line) == SRVC_SCRAMBLE_SENTINEL_PLAIN) {
            return at + "the value " SRVC_SCRAMBLE_SENTINEL_PLAIN
                        " would read as absent from a scrambled file";
        }
    }
    return std::nullopt;
}

// Reads IN and checks that OUT may be written; the status to return when not. OUT is the
// file a symbolic link leads to, as for every write: the link stays.
std::optional<int> Prepare(const ScrambleArguments& a, std::optional<ProfileFile>& in) {
    int status = VKBCTL_OK;
    if (!(in = LoadProfileFile(a.in, false, status))) {
        return status;
    }
    const DWORD attributes = GetFileAttributesA(a.out.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.out + ": is a directory");
    }
    if (exists && !a.force) {
        return VkbctlFail(VKBCTL_PROBLEM, a.out + ": exists; not overwritten (use --force)");
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.out + ": is read-only; not changed");
    }
    if (std::optional<std::string> refusal = WriteRefusal(a.out)) {
        return VkbctlFail(VKBCTL_PROBLEM, *refusal + "; nothing written");
    }
    return std::nullopt;
}

// OUT replaced by bytes made from IN as it was read.
int Write(const ScrambleArguments& a, const ProfileFile& in, const std::string& bytes) {
    std::string error;
    return ReplaceWholeFile(a.out, bytes, {a.in, in.bytes}, error)
               ? VKBCTL_OK
               : VkbctlFail(VKBCTL_PROBLEM, error);
}

int Scramble(const ScrambleArguments& a) {
    std::optional<ProfileFile> in;
    if (std::optional<int> status = Prepare(a, in)) {
        return *status;
    }
    const std::string& plain = in->bytes;
    if (in->scrambled) {
        return VkbctlFail(VKBCTL_PROBLEM, a.in + ": is scrambled already; not scrambled twice");
    }
    if (std::optional<std::string> problem = UnscramblableLine(plain)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.in + ": " + *problem + "; nothing written");
    }
    return Write(a, *in, ScrambleProfileText(plain));
}

int Unscramble(const ScrambleArguments& a) {
    std::optional<ProfileFile> in;
    if (std::optional<int> status = Prepare(a, in)) {
        return *status;
    }
    if (!in->scrambled) {
        return VkbctlFail(VKBCTL_PROBLEM, a.in + ": is not scrambled (it has no marker entry)");
    }
    return Write(a, *in, UnscrambleProfileText(in->bytes));
}

void AddTwoFileVerb(CLI::App& profile, const char* name, const char* description,
                    int (*run)(const ScrambleArguments&)) {
    auto a = std::make_shared<ScrambleArguments>();
    CLI::App* verb = VkbctlAddVerb(profile, name, description, a, run);
    verb->add_option("IN", a->in, "File to read")->required();
    verb->add_option("OUT", a->out, "File to write")->required();
    verb->add_flag("--force", a->force, "Replace OUT when it exists");
}

}  // namespace

void VkbctlAddProfileScramble(CLI::App& profile) {
    AddTwoFileVerb(
        profile, "scramble",
        "Write the scrambled form of the plain file IN to OUT: every section name, key name "
        "and value substituted, and the marker entry added at the end; a scrambled IN, a "
        "reserved section or a value the form cannot give back is refused",
        Scramble);
    AddTwoFileVerb(
        profile, "unscramble",
        "Write the plain form of the scrambled file IN to OUT; a file scrambled by vkbctl "
        "comes back byte for byte",
        Unscramble);
}

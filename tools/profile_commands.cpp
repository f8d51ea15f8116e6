// vkbctl profile get/set/delete/sections/keys/dump.
#include <stdint.h>
#include <stdio.h>

#include <charconv>
#include <memory>

#include "tools/json.h"
#include "tools/profile_access.h"
#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace {

// One object serves every verb set up in VkbctlAddProfileCommands. The parser writes into its
// fields by reference, so it must live until the action has run, which the shared pointers held by
// the callbacks ensure. A field the chosen verb has no option for keeps its default, so a run of
// sections sees an empty key.
struct ProfileArguments {
    std::string file;
    std::string section;
    std::string key;
    std::string value;
    std::string defaultText;
    // Tells a given default from none at all, which defaultText cannot do by itself because an
    // empty default is a legal one.
    bool haveDefault = false;
    bool asInt = false;
    bool json = false;
};

// A write is refused here, before the library is asked, wherever it would fail or could not
// be undone: a read-only file (the library's private writes clear the read-only bit before
// they write, which a person's tool must not do behind its user's back), and a file or
// directory this user may not write.
std::optional<int> WriteRefused(const ProfileFile& file) {
    if (file.readOnly) {
        return VkbctlFail(VKBCTL_PROBLEM, file.path + ": is read-only; not changed");
    }
    if (std::optional<std::string> refusal = WriteRefusal(file.path)) {
        return VkbctlFail(VKBCTL_PROBLEM, *refusal + "; not changed");
    }
    return std::nullopt;
}

// A write the library did not make, with the system's reason where there is one.
int WriteFailed(const ProfileFile& file) {
    std::optional<std::string> refusal = WriteRefusal(file.path);
    return VkbctlFail(VKBCTL_PROBLEM,
                      refusal ? *refusal : file.path + ": the library could not write it");
}

// Names and values that a scrambled file can hold and give back.
std::optional<std::string> ScrambledEntryProblem(const ProfileFile& file,
                                                 const std::string& section, const std::string* key,
                                                 const std::string* value) {
    if (!file.scrambled) {
        return std::nullopt;
    }
    if (ProfileNamesEqual(TrimmedProfileName(section), SRVC_SCRAMBLE_MARKER_SECTION)) {
        return std::string("the section ") + SRVC_SCRAMBLE_MARKER_SECTION +
               " holds the scrambled form's marker";
    }
    if (section.size() >= SRVC_SCRAMBLE_NAME_SIZE ||
        (key != nullptr && key->size() >= SRVC_SCRAMBLE_NAME_SIZE)) {
        return "a scrambled file's names are read up to 255 bytes";
    }
    if (value != nullptr && *value == SRVC_SCRAMBLE_SENTINEL_PLAIN) {
        return std::string("the value ") + SRVC_SCRAMBLE_SENTINEL_PLAIN +
               " reads as absent from a scrambled file";
    }
    return std::nullopt;
}

// Names an entry in the messages about missing ones: section Main and key Size give "[Main] Size".
std::string Describe(const std::string& section, const std::string& key) {
    return "[" + section + "] " + key;
}

// An integer argument in the range of the library's integers, or nothing.
std::optional<int32_t> Int32Argument(const std::string& text) {
    const char* begin = text.c_str() + (text.rfind('+', 0) == 0 ? 1 : 0);
    const char* end = text.c_str() + text.size();
    int32_t value = 0;
    auto [at, error] = std::from_chars(begin, end, value);
    return error == std::errc() && at == end && begin != end ? std::optional<int32_t>(value)
                                                             : std::nullopt;
}

// Whether the platform's conversion of text (white space, a sign, decimal digits) meets a
// number beyond 32 bits, which it then takes modulo 2^32.
bool IntegerTextOverflows(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == '-';
    at += at < text.size() && (text[at] == '+' || text[at] == '-') ? 1 : 0;
    uint64_t total = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        total = total * 10 + static_cast<uint64_t>(text[at] - '0');
        if (total > (uint64_t{1} << 31)) {
            return true;
        }
    }
    return total == (uint64_t{1} << 31) && !negative;
}

int GetInt(const ProfileArguments& a, const ProfileFile& file) {
    std::optional<int> value =
        file.exists ? ReadProfileInt(file, a.section, a.key) : std::optional<int>();
    if (!value && !a.haveDefault) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no " + Describe(a.section, a.key));
    }
    if (value) {
        // The library's value is the answer; where the stored text does not fit, say so.
        std::optional<std::string> stored = ReadProfileValue(file, a.section, a.key);
        if (stored && IntegerTextOverflows(*stored)) {
            fprintf(stderr,
                    "vkbctl: note: %s is stored as %s, which does not fit 32 bits; the library "
                    "reads it as %d\n",
                    Describe(a.section, a.key).c_str(), stored->c_str(), *value);
        }
    }
    printf("%d\n", value ? *value : *Int32Argument(a.defaultText));
    return VKBCTL_OK;
}

int Get(const ProfileArguments& a) {
    if (a.haveDefault && a.asInt && !Int32Argument(a.defaultText)) {
        return VkbctlFail(VKBCTL_USAGE,
                          "--default with --int takes an integer from -2147483648 "
                          "to 2147483647: " +
                              a.defaultText);
    }
    // A missing file gives the default, as the library's reads do; one that is there but
    // cannot be read is an error, although the library would read the default from it.
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, a.haveDefault, status);
    if (!file) {
        return status;
    }
    if (a.asInt) {
        return GetInt(a, *file);
    }
    std::optional<std::string> value =
        file->exists ? ReadProfileValue(*file, a.section, a.key) : std::nullopt;
    if (!value && !a.haveDefault) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no " + Describe(a.section, a.key));
    }
    if (!value) {
        value = a.defaultText;
    }
    fwrite(value->data(), 1, value->size(), stdout);
    fputc('\n', stdout);
    return VKBCTL_OK;
}

int Set(const ProfileArguments& a) {
    if (std::optional<std::string> problem = ProfileEntryProblem(a.section, &a.key, &a.value)) {
        return VkbctlFail(VKBCTL_USAGE, *problem + "; " + a.file + " not changed");
    }
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, true, status);
    if (!file) {
        return status;
    }
    if (std::optional<std::string> problem =
            ScrambledEntryProblem(*file, a.section, &a.key, &a.value)) {
        return VkbctlFail(VKBCTL_USAGE, *problem + "; " + a.file + " not changed");
    }
    if (std::optional<int> refused = WriteRefused(*file)) {
        return *refused;
    }
    const std::string value = ProfileValueToStore(StoredText(*file, a.value));
    if (!AuSrvcWritePrivateProfileString(StoredText(*file, a.section).c_str(),
                                         StoredText(*file, a.key).c_str(), value.c_str(),
                                         a.file.c_str())) {
        return WriteFailed(*file);
    }
    return VKBCTL_OK;
}

int Delete(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, false, status);
    if (!file) {
        return status;
    }
    if (std::optional<std::string> problem =
            ScrambledEntryProblem(*file, a.section, a.key.empty() ? nullptr : &a.key, nullptr)) {
        return VkbctlFail(VKBCTL_USAGE, *problem + "; " + a.file + " not changed");
    }
    if (!HasProfileSection(*file, a.section)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no section [" + a.section + "]");
    }
    if (!a.key.empty() && !HasProfileKey(*file, a.section, a.key)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no " + Describe(a.section, a.key));
    }
    if (std::optional<int> refused = WriteRefused(*file)) {
        return *refused;
    }
    // No export deletes a private section (their writes refuse a null key); the platform's
    // write does.
    const std::string section = StoredText(*file, a.section);
    const bool written =
        a.key.empty()
            ? WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, a.file.c_str())
            : AuSrvcWritePrivateProfileString(section.c_str(), StoredText(*file, a.key).c_str(),
                                              nullptr, a.file.c_str());
    return written ? VKBCTL_OK : WriteFailed(*file);
}

// Shared by Sections and Keys. Without json an empty list prints nothing and still succeeds, so a
// caller for whom emptiness is an error must test for it first.
int PrintNames(const std::vector<std::string>& names, bool json) {
    if (json) {
        printf("%s\n", JsonStringArray(names).c_str());
        return VKBCTL_OK;
    }
    for (const std::string& name : names) {
        fwrite(name.data(), 1, name.size(), stdout);
        fputc('\n', stdout);
    }
    return VKBCTL_OK;
}

int Sections(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, false, status);
    return file ? PrintNames(ProfileSectionNames(*file), a.json) : status;
}

int Keys(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, false, status);
    if (!file) {
        return status;
    }
    if (!HasProfileSection(*file, a.section)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no section [" + a.section + "]");
    }
    return PrintNames(ProfileKeyNames(*file, a.section), a.json);
}

int Dump(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = LoadProfileFile(a.file, false, status);
    if (!file) {
        return status;
    }
    std::string plain = file->scrambled ? UnscrambleProfileText(file->bytes) : file->bytes;
    fwrite(plain.data(), 1, plain.size(), stdout);
    return VKBCTL_OK;
}

}  // namespace

void VkbctlAddProfileCommands(CLI::App& app) {
    CLI::App* profile = app.add_subcommand(
        "profile", "Read and write profile files, plain or scrambled, through the library");
    profile->require_subcommand(1);
    auto a = std::make_shared<ProfileArguments>();

    CLI::App* get =
        VkbctlAddVerb(*profile, "get",
                      "Print the value of KEY in SECTION and a line end, as the library "
                      "reads it (exit 1 when the key, section or file is missing and no "
                      "default is given, and when the file is there but cannot be read); "
                      "with --int, a stored number beyond 32 bits is printed as the library "
                      "reads it, with a note on stderr",
                      a, Get);
    get->add_option("FILE", a->file, "Profile file")->required();
    get->add_option("SECTION", a->section, "Section name")->required();
    get->add_option("KEY", a->key, "Key name")->required();
    get->add_option("--default", a->defaultText, "Print this when the value is missing")
        ->each([a](const std::string&) { a->haveDefault = true; });
    get->add_flag("--int", a->asInt, "Read the value as an integer, as the library does");

    CLI::App* set =
        VkbctlAddVerb(*profile, "set",
                      "Store VALUE under KEY in SECTION (scrambled in a scrambled file) so "
                      "that the library reads it back as given: a value with blanks at its "
                      "ends or between matching quotes is stored between double quotes, "
                      "which the reads take off; a read-only file is refused",
                      a, Set);
    set->add_option("FILE", a->file, "Profile file (made when missing)")->required();
    set->add_option("SECTION", a->section, "Section name")->required();
    set->add_option("KEY", a->key, "Key name")->required();
    set->add_option("VALUE", a->value, "Value")->required();

    CLI::App* del =
        VkbctlAddVerb(*profile, "delete",
                      "Delete KEY from SECTION, or the whole SECTION when no key is given "
                      "(exit 1 when it is not there)",
                      a, Delete);
    del->add_option("FILE", a->file, "Profile file")->required();
    del->add_option("SECTION", a->section, "Section name")->required();
    del->add_option("KEY", a->key, "Key name");

    CLI::App* sections = VkbctlAddVerb(*profile, "sections",
                                       "List the section names of FILE in file order", a, Sections);
    sections->add_option("FILE", a->file, "Profile file")->required();
    sections->add_flag("--json", a->json, "Print a JSON array");

    CLI::App* keys =
        VkbctlAddVerb(*profile, "keys", "List the key names of SECTION in FILE", a, Keys);
    keys->add_option("FILE", a->file, "Profile file")->required();
    keys->add_option("SECTION", a->section, "Section name")->required();
    keys->add_flag("--json", a->json, "Print a JSON array");

    CLI::App* dump = VkbctlAddVerb(*profile, "dump",
                                   "Print the plain text of FILE, plain or scrambled", a, Dump);
    dump->add_option("FILE", a->file, "Profile file")->required();

    VkbctlAddProfileScramble(*profile);
    VkbctlAddProfileCheck(*profile);
}

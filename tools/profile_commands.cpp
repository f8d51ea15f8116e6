// vkbctl profile get/set/delete/sections/keys/dump.
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "tools/json.h"
#include "tools/profile_access.h"
#include "tools/profile_text.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace {

struct ProfileArguments {
    std::string file;
    std::string section;
    std::string key;
    std::string value;
    std::string defaultText;
    bool haveDefault = false;
    bool asInt = false;
    bool json = false;
};

// The file for a read: it must be there and be a file.
std::optional<ProfileFile> FileToRead(const std::string& path, int& status) {
    ProfileFile file = InspectProfileFile(path);
    if (!file.exists) {
        status = VkbctlFail(VKBCTL_PROBLEM, path + ": no such file");
        return std::nullopt;
    }
    if (file.directory) {
        status = VkbctlFail(VKBCTL_PROBLEM, path + ": is a directory");
        return std::nullopt;
    }
    return file;
}

// The file for a write. A read-only file is refused here: the library's private writes
// clear the read-only bit before they write, which a person's tool must not do behind its
// user's back.
std::optional<ProfileFile> FileToWrite(const std::string& path, int& status) {
    ProfileFile file = InspectProfileFile(path);
    if (file.directory) {
        status = VkbctlFail(VKBCTL_PROBLEM, path + ": is a directory");
        return std::nullopt;
    }
    if (file.readOnly) {
        status = VkbctlFail(VKBCTL_PROBLEM, path + ": is read-only; not changed");
        return std::nullopt;
    }
    return file;
}

// Names and values that a scrambled file can hold and give back.
std::optional<std::string> ScrambledEntryProblem(const ProfileFile& file,
                                                 const std::string& section, const std::string* key,
                                                 const std::string* value) {
    if (!file.scrambled) {
        return std::nullopt;
    }
    if (ProfileNamesEqual(section, SRVC_SCRAMBLE_MARKER_SECTION)) {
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

std::string Describe(const std::string& section, const std::string& key) {
    return "[" + section + "] " + key;
}

int Get(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    char* end = nullptr;
    long defaultInt = a.haveDefault && a.asInt ? strtol(a.defaultText.c_str(), &end, 10) : 0;
    if (a.haveDefault && a.asInt && (end == a.defaultText.c_str() || *end != '\0')) {
        return VkbctlFail(VKBCTL_USAGE, "--default with --int takes an integer: " + a.defaultText);
    }
    ProfileFile file = InspectProfileFile(a.file);
    if (!a.haveDefault) {
        std::optional<ProfileFile> checked = FileToRead(a.file, status);
        if (!checked) {
            return status;
        }
    }
    if (a.asInt) {
        std::optional<int> value = ReadProfileInt(file, a.section, a.key);
        if (!value && !a.haveDefault) {
            return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no " + Describe(a.section, a.key));
        }
        printf("%d\n", value ? *value : static_cast<int>(defaultInt));
        return VKBCTL_OK;
    }
    std::optional<std::string> value = ReadProfileValue(file, a.section, a.key);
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
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = FileToWrite(a.file, status);
    if (!file) {
        return status;
    }
    std::optional<std::string> problem = ProfileEntryProblem(a.section, &a.key, &a.value);
    if (!problem) {
        problem = ScrambledEntryProblem(*file, a.section, &a.key, &a.value);
    }
    if (problem) {
        return VkbctlFail(VKBCTL_USAGE, *problem + "; " + a.file + " not changed");
    }
    if (!AuSrvcWritePrivateProfileString(StoredText(*file, a.section).c_str(),
                                         StoredText(*file, a.key).c_str(),
                                         StoredText(*file, a.value).c_str(), a.file.c_str())) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": the library could not write it");
    }
    return VKBCTL_OK;
}

int Delete(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = FileToRead(a.file, status);
    if (!file || !(file = FileToWrite(a.file, status))) {
        return status;
    }
    if (std::optional<std::string> problem =
            ScrambledEntryProblem(*file, a.section, a.key.empty() ? nullptr : &a.key, nullptr)) {
        return VkbctlFail(VKBCTL_USAGE, *problem + "; " + a.file + " not changed");
    }
    if (!HasProfileSection(*file, a.section)) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no section [" + a.section + "]");
    }
    if (a.key.empty()) {
        // No export deletes a private section; the platform's write does.
        if (!WritePrivateProfileStringA(StoredText(*file, a.section).c_str(), nullptr, nullptr,
                                        a.file.c_str())) {
            return VkbctlFail(VKBCTL_PROBLEM, a.file + ": could not write it");
        }
        return VKBCTL_OK;
    }
    bool found = false;
    for (const std::string& key : ProfileKeyNames(*file, a.section)) {
        found = found || ProfileNamesEqual(key, a.key);
    }
    if (!found) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": no " + Describe(a.section, a.key));
    }
    if (!AuSrvcWritePrivateProfileString(StoredText(*file, a.section).c_str(),
                                         StoredText(*file, a.key).c_str(), nullptr,
                                         a.file.c_str())) {
        return VkbctlFail(VKBCTL_PROBLEM, a.file + ": the library could not write it");
    }
    return VKBCTL_OK;
}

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
    std::optional<ProfileFile> file = FileToRead(a.file, status);
    return file ? PrintNames(ProfileSectionNames(*file), a.json) : status;
}

int Keys(const ProfileArguments& a) {
    int status = VKBCTL_OK;
    std::optional<ProfileFile> file = FileToRead(a.file, status);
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
    std::optional<ProfileFile> file = FileToRead(a.file, status);
    std::string bytes;
    std::string error;
    if (!file) {
        return status;
    }
    if (!ReadWholeFile(a.file, bytes, error)) {
        return VkbctlFail(VKBCTL_PROBLEM, error);
    }
    std::string plain = file->scrambled ? UnscrambleProfileText(bytes) : bytes;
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
                      "default is given)",
                      a, Get);
    get->add_option("FILE", a->file, "Profile file")->required();
    get->add_option("SECTION", a->section, "Section name")->required();
    get->add_option("KEY", a->key, "Key name")->required();
    get->add_option("--default", a->defaultText, "Print this when the value is missing")
        ->each([a](const std::string&) { a->haveDefault = true; });
    get->add_flag("--int", a->asInt, "Read the value as an integer, as the library does");

    CLI::App* set =
        VkbctlAddVerb(*profile, "set",
                      "Store VALUE under KEY in SECTION (scrambled in a scrambled file); "
                      "a read-only file is refused",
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

// vkbctl: reads and writes the stack's profile files (scrambled ones included), shows and
// builds address records, lists plug-ins and tells which library it runs on. Everything goes
// through the library's own exports where one exists, so the library's rules hold.
#include <stdio.h>

#include <exception>
#include <optional>

#include "tools/standard_streams.h"
#include "tools/vkbctl.h"
#include "tools/whole_file.h"

namespace {

VkbctlAction& ChosenAction() {
    static VkbctlAction action;
    return action;
}

}  // namespace

void VkbctlSetAction(VkbctlAction action) {
    ChosenAction() = std::move(action);
}

int VkbctlFail(int status, const std::string& message) {
    fprintf(stderr, "vkbctl: %s\n", message.c_str());
    return status;
}

namespace {

// The names of a group's verbs, for messages.
std::string VerbNames(const CLI::App& group) {
    std::string names;
    for (const CLI::App* verb : group.get_subcommands([](const CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + verb->get_name();
    }
    return names;
}

// The usage message for a command line that names no verb, one that does not exist or an
// option that no group before the verb has; nothing when the fault lies after the verb.
std::optional<std::string> VerbProblem(CLI::App& app, int argc, char** argv) {
    CLI::App* group = &app;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] == '-') {
            if (group->get_option_no_throw(word) == nullptr) {
                return "unknown option " + word;
            }
            continue;  // a group's options are flags (--help, --version), with no value
        }
        CLI::App* verb = nullptr;
        for (CLI::App* each : group->get_subcommands([](CLI::App*) { return true; })) {
            verb = each->check_name(word) ? each : verb;
        }
        if (verb == nullptr) {
            return "unknown command " + path + word;
        }
        path += word + " ";
        if (verb->get_subcommands([](CLI::App*) { return true; }).empty()) {
            return std::nullopt;
        }
        group = verb;
    }
    return (path.empty() ? "a command is required: " : path + "needs one of: ") + VerbNames(*group);
}

}  // namespace

int main(int argc, char** argv) {
    VkbctlUseByteStreams();
    const std::string limit = std::to_string(VKBCTL_PROFILE_FILE_LIMIT >> 20) + " MiB";
    CLI::App app{
        "vkbctl - the command-line companion of the vkbcore library.\n"
        "Reads and writes profile files, plain or scrambled, shows and builds address "
        "records, lists plug-ins and shows the library it runs on.\n"
        "A profile file must be a regular file (a symbolic link is followed to one) of at "
        "most " +
            limit +
            ": anything else is refused before it is opened, and every verb reads its "
            "file once. A write is refused, before anything is written, where the system would "
            "refuse it (with its reason) or the file is read-only; it goes through symbolic links "
            "to the file they lead to, which it replaces, keeping the links. " +
            WritersLockText() + "The file formats: vkbcore-profile(5).",
        "vkbctl"};
    app.footer(
        "Exit status: 0 done, 1 not found or problems reported, 2 usage. Errors go to "
        "stderr as \"vkbctl: ...\".");
    app.require_subcommand(1);
    app.set_version_flag("--version", "vkbctl " VKBCTL_VERSION, "Print vkbctl's version");
    VkbctlAddProfileCommands(app);
    VkbctlAddAddrCommands(app);
    VkbctlAddPluginCommands(app);
    VkbctlAddVersionCommand(app);

    try {
        // The build's own request: the manual page, made before any verb is parsed, so it
        // is no option of the application and --help does not show it.
        if (argc >= 2 && argc <= 3 && std::string(argv[1]) == "--man") {
            FILE* out = argc == 3 ? fopen(argv[2], "wb") : stdout;
            if (out == nullptr || fputs(VkbctlManPage(app).c_str(), out) < 0 ||
                (out != stdout && fclose(out) != 0)) {
                return VkbctlFail(VKBCTL_PROBLEM, "cannot write the manual page");
            }
            return VKBCTL_OK;
        }
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);  // --help of the program or of a verb, --version
        }
        std::optional<std::string> verbProblem = VerbProblem(app, argc, argv);
        VkbctlFail(VKBCTL_USAGE, verbProblem ? *verbProblem : std::string(error.what()));
        fprintf(stderr, "Run \"vkbctl --help\" or \"vkbctl VERB --help\" for usage.\n");
        return VKBCTL_USAGE;
    }
    try {
        return ChosenAction() ? ChosenAction()() : VKBCTL_USAGE;
    } catch (const std::exception& error) {
        return VkbctlFail(VKBCTL_PROBLEM, error.what());
    }
}

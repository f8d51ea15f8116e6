// vkbctl: reads and writes the stack's profile files (scrambled ones included), shows and
// builds address records, lists plug-ins and tells which library it runs on. Everything goes
// through the library's own exports where one exists, so the library's rules hold.
#include <stdio.h>

#include <exception>

#include "tools/standard_streams.h"
#include "tools/vkbctl.h"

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

int main(int argc, char** argv) {
    VkbctlUseByteStreams();
    CLI::App app{
        "vkbctl - the command-line companion of the vkbcore library.\n"
        "Reads and writes profile files, plain or scrambled, shows and builds address "
        "records, lists plug-ins and shows the library it runs on.",
        "vkbctl"};
    app.footer(
        "Exit status: 0 done, 1 not found or problems reported, 2 usage. Errors go to "
        "stderr as \"vkbctl: ...\".");
    app.require_subcommand(1);
    bool man = false;
    app.add_flag("--man", man, "Print the manual page (roff), or write it to the file given")
        ->group("");
    VkbctlAddProfileCommands(app);
    VkbctlAddAddrCommands(app);
    VkbctlAddPluginCommands(app);
    VkbctlAddVersionCommand(app);

    try {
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
            return app.exit(error);  // --help, of the program or of the verb given
        }
        VkbctlFail(VKBCTL_USAGE, error.what());
        fprintf(stderr, "Run \"vkbctl --help\" or \"vkbctl VERB --help\" for usage.\n");
        return VKBCTL_USAGE;
    }
    try {
        return ChosenAction() ? ChosenAction()() : VKBCTL_USAGE;
    } catch (const std::exception& error) {
        return VkbctlFail(VKBCTL_PROBLEM, error.what());
    }
}

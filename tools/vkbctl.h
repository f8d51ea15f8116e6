// vkbctl: shared pieces of the command-line companion. Every verb registers itself on the
// CLI11 application and leaves, when it is chosen, the action that main runs after parsing.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

// Exit statuses, as git's: done; not found or problems reported; usage.
constexpr int VKBCTL_OK = 0;
constexpr int VKBCTL_PROBLEM = 1;
constexpr int VKBCTL_USAGE = 2;

// The action of the chosen verb, set by its parse callback; run once after parsing.
using VkbctlAction = std::function<int()>;
void VkbctlSetAction(VkbctlAction action);

// Prints "vkbctl: message" on stderr and returns status.
int VkbctlFail(int status, const std::string& message);

// A verb of a group: its options are bound to *arguments, and when it is chosen, run is its
// action, called on them as parsed.
template <typename Arguments>
CLI::App* VkbctlAddVerb(CLI::App& group, const char* name, const char* description,
                        const std::shared_ptr<Arguments>& arguments, int (*run)(const Arguments&)) {
    CLI::App* verb = group.add_subcommand(name, description);
    verb->callback(
        [arguments, run] { VkbctlSetAction([arguments, run] { return run(*arguments); }); });
    return verb;
}

// The verb groups.
void VkbctlAddProfileCommands(CLI::App& app);
// The profile group's verbs of their own files: scramble and unscramble, check.
void VkbctlAddProfileScramble(CLI::App& profile);
void VkbctlAddProfileCheck(CLI::App& profile);
void VkbctlAddAddrCommands(CLI::App& app);
void VkbctlAddPluginCommands(CLI::App& app);
void VkbctlAddVersionCommand(CLI::App& app);

// The manual page, in roff, from the same descriptions that --help prints.
std::string VkbctlManPage(const CLI::App& app);

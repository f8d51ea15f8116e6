// The manual page, made from the application's own descriptions, so that it says what
// --help says.
#include <string>

#include "tools/vkbctl.h"

namespace {

// roff: a leading '.' or '\'' would start a request, and '\' an escape.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare '-' may be set as a typographic hyphen; "\-" keeps it a minus sign, so
            // "--json" goes out as "\-\-json".
            out += "\\-";
        } else {
            out += c;
        }
        // roff fills text lines into paragraphs, so a newline alone would be lost; the .br request
        // after it keeps the break.
        if (c == '\n') {
            out += ".br\n";
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// Builds the synopsis, for example "vkbctl plugins list [KIND] [--dir TEXT] [--json]". Brackets
// mark what is not required; a type name follows an option that takes a value, but not a
// positional or a flag.
std::string Usage(const CLI::App& verb, const std::string& path) {
    std::string usage = path;
    for (const CLI::Option* option : verb.get_options()) {
        if (option->get_name() == "--help" || option->get_name() == "-h") {
            continue;
        }
        std::string name = option->get_name(false, true);
        if (!option->get_positional() && option->get_type_size() != 0) {
            name += " " + option->get_type_name();
        }
        usage += option->get_required() ? " " + name : " [" + name + "]";
    }
    return usage;
}

// Recurses down to the verbs without subcommands and writes a section for those alone; a group
// such as "plugins" only adds its name to the path.
void Verb(const CLI::App& verb, const std::string& path, std::string& out) {
    // The filter is needed: without one CLI11 returns the subcommands met while parsing, and main
    // makes this page before it parses.
    std::vector<const CLI::App*> subcommands =
        verb.get_subcommands([](const CLI::App*) { return true; });
    if (!subcommands.empty()) {
        for (const CLI::App* sub : subcommands) {
            Verb(*sub, path + " " + sub->get_name(), out);
        }
        return;
    }
    out += ".SS \"" + Roff(Usage(verb, path)) + "\"\n" + Roff(verb.get_description()) + "\n";
    for (const CLI::Option* option : verb.get_options()) {
        if (option->get_name() == "--help" || option->get_description().empty()) {
            continue;
        }
        out += ".TP\n.B " + Roff(option->get_name(false, true)) + "\n" +
               Roff(option->get_description()) + "\n";
    }
}

}  // namespace

std::string VkbctlManPage(const CLI::App& app) {
    const std::string description = app.get_description();
    const size_t firstBreak = description.find('\n');
    std::string out = ".TH VKBCTL 1 \"\" \"vkbctl " VKBCTL_VERSION "\" \"User Commands\"\n";
    out += ".SH NAME\n" + Roff(description.substr(0, firstBreak)) + "\n";
    out += ".SH SYNOPSIS\n.B vkbctl\n.I VERB\n[\\fIARGUMENTS\\fR]\n";
    out += ".SH DESCRIPTION\n" +
           Roff(firstBreak == std::string::npos ? "" : description.substr(firstBreak + 1)) +
           "\nEvery verb takes \\fB\\-\\-help\\fR.\n";
    out += ".SH VERBS\n";
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        Verb(*sub, "vkbctl " + sub->get_name(), out);
    }
    out += ".SH EXIT STATUS\n" + Roff(app.get_footer()) + "\n";
    out += ".SH SEE ALSO\n.BR vkbcore\\-profile (5),\n.BR vkbcore\\-registry (5)\n";
    return out;
}

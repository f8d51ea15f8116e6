// vkbctl, the real program, on real files in a temporary directory: a table of invocations
// with the output and exit status each must give, and the files each may change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "profile/scrambled_file.h"
#include "support/temp_dir.h"
#include "tools/run_program.h"

namespace {

std::string Zeros(size_t bytes) {
    return std::string(2 * bytes, '0');
}

const std::string kPlain =
    "[Printer]\nName=Office Laser 4\nCopies = 3\n; a comment\n\n[Paper]\nSize=A4\n";
const std::string kScrambled = ScrambledSection("Printer") +
                               ScrambledEntry("Name", "Office Laser 4") +
                               ScrambledEntry("Copies", "3") + ScrambledMarker();
const std::string kProblems =
    "orphan=1\n[Printer]\nName=a\njust text\nname=b\n[printer]\n"
    "Copies=2\n[" +
    std::string(300, 'x') + "]\n; fine\n";
const std::string kScrambledProblems = ScrambledSection("Job") + Scrambled("Owner") + "=NONE\n" +
                                       ScrambledEntry("owner", "x") + ScrambledMarker();

// An IPv4 Auaddr: UDP, 192.168.1.20 port 161; its Nsaddr; a local-port Auaddr and its Nsaddr.
const std::string kInetAuaddr =
    "1100"
    "0200"
    "00a1"
    "c0a80114" +
    Zeros(8 + 10 + 26);
const std::string kInetNsaddr =
    "1100"
    "0200"
    "00a1"
    "c0a80114" +
    Zeros(8 + 16);
const std::string kPortName = "4c50545f555342323a";  // LPT_USB2:
const std::string kLptAuaddr =
    "0e01"
    "0797"
    "3412" +
    kPortName + Zeros(13 + 26);
const std::string kLptNsaddr =
    "0e01"
    "0797"
    "02"
    "34"
    "0200" +
    Zeros(10) + "0797" + kPortName + Zeros(5);
const std::string kLptBack = "0e01" +
                             ("0797"
                              "3400" +
                              kPortName + Zeros(13)) +
                             ("0797"
                              "3400" +
                              kPortName + Zeros(13));

// The world each invocation starts from.
std::map<std::string, std::string> Fixtures() {
    return {{"plain.ini", kPlain},
            {"scrambled.ini", kScrambled},
            {"readonly.ini", "[Printer]\nName=x\n"},
            {"problems.ini", kProblems},
            {"scrambled-problems.ini", kScrambledProblems}};
}

struct Invocation {
    std::vector<std::string> args;  // "{dir}" stands for the directory, here and in out
    int status;
    std::string out;       // the whole of stdout
    std::string err = "";  // a part of stderr; empty: stderr must be empty
    std::map<std::string, std::string> changes = {};  // files written, with their new bytes
};

const std::vector<Invocation>& Invocations() {
    static const std::vector<Invocation> table = {
        // profile get
        {{"profile", "get", "{dir}/plain.ini", "Printer", "Name"}, 0, "Office Laser 4\n"},
        {{"profile", "get", "{dir}/plain.ini", "printer", "COPIES", "--int"}, 0, "3\n"},
        {{"profile", "get", "{dir}/scrambled.ini", "Printer", "Name"}, 0, "Office Laser 4\n"},
        {{"profile", "get", "{dir}/plain.ini", "Printer", "Port"}, 1, "", "vkbctl: "},
        {{"profile", "get", "{dir}/plain.ini", "Nowhere", "Name", "--int"}, 1, "", "vkbctl: "},
        {{"profile", "get", "{dir}/plain.ini", "Printer", "Port", "--default", "LPT1:"},
         0,
         "LPT1:\n"},
        {{"profile", "get", "{dir}/missing.ini", "Printer", "Name"}, 1, "", "no such file"},
        {{"profile", "get", "{dir}/missing.ini", "Printer", "Name", "--default", "7", "--int"},
         0,
         "7\n"},
        {{"profile", "get", "{dir}/plain.ini", "Printer", "Port", "--int", "--default", "x"},
         2,
         "",
         "takes an integer"},
        {{"profile", "get", "{dir}/plain.ini", "Printer"}, 2, "", "vkbctl: KEY is required"},
        // profile set
        {{"profile", "set", "{dir}/plain.ini", "Paper", "Tray", "upper"},
         0,
         "",
         "",
         {{"plain.ini", kPlain + "Tray=upper\n"}}},
        {{"profile", "set", "{dir}/new.ini", "Job", "Owner", "Alice"},
         0,
         "",
         "",
         {{"new.ini", "[Job]\nOwner=Alice\n"}}},
        {{"profile", "set", "{dir}/scrambled.ini", "Printer", "Copies", "5"},
         0,
         "",
         "",
         {{"scrambled.ini", ScrambledSection("Printer") + ScrambledEntry("Name", "Office Laser 4") +
                                ScrambledEntry("Copies", "5") + ScrambledMarker()}}},
        {{"profile", "set", "{dir}/readonly.ini", "Printer", "Name", "y"}, 1, "", "read-only"},
        {{"profile", "set", "{dir}/plain.ini", "Paper", "A=B", "y"}, 2, "", "key name"},
        {{"profile", "set", "{dir}/plain.ini", "Paper", "Tray", "two\nlines"}, 2, "", "value"},
        {{"profile", "set", "{dir}/scrambled.ini", "Printer", "Name", "LRLV"},
         2,
         "",
         "reads as absent"},
        {{"profile", "set", "{dir}", "Printer", "Name", "y"}, 1, "", "is a directory"},
        // profile delete
        {{"profile", "delete", "{dir}/plain.ini", "Printer", "copies"},
         0,
         "",
         "",
         {{"plain.ini", "[Printer]\nName=Office Laser 4\n; a comment\n\n[Paper]\nSize=A4\n"}}},
        {{"profile", "delete", "{dir}/plain.ini", "Paper"},
         0,
         "",
         "",
         {{"plain.ini", "[Printer]\nName=Office Laser 4\nCopies = 3\n; a comment\n\n"}}},
        {{"profile", "delete", "{dir}/plain.ini", "Printer", "Port"}, 1, "", "no [Printer] Port"},
        {{"profile", "delete", "{dir}/plain.ini", "Tray"}, 1, "", "no section [Tray]"},
        {{"profile", "delete", "{dir}/scrambled.ini", "SSDATA"}, 2, "", "marker"},
        {{"profile", "delete", "{dir}/readonly.ini", "Printer"}, 1, "", "read-only"},
        // profile sections, keys, dump
        {{"profile", "sections", "{dir}/plain.ini"}, 0, "Printer\nPaper\n"},
        {{"profile", "sections", "{dir}/scrambled.ini", "--json"}, 0, "[\"Printer\"]\n"},
        {{"profile", "sections", "{dir}/missing.ini"}, 1, "", "no such file"},
        {{"profile", "keys", "{dir}/scrambled.ini", "Printer"}, 0, "Name\nCopies\n"},
        {{"profile", "keys", "{dir}/plain.ini", "Printer", "--json"}, 0, "[\"Name\",\"Copies\"]\n"},
        {{"profile", "keys", "{dir}/plain.ini", "Tray"}, 1, "", "no section [Tray]"},
        {{"profile", "dump", "{dir}/plain.ini"}, 0, kPlain},
        {{"profile", "dump", "{dir}/scrambled.ini"},
         0,
         "[Printer]\nName=Office Laser 4\nCopies=3\n"},
        // profile scramble, unscramble
        {{"profile", "scramble", "{dir}/readonly.ini", "{dir}/out.ini"},
         0,
         "",
         "",
         {{"out.ini",
           ScrambledSection("Printer") + ScrambledEntry("Name", "x") + ScrambledMarker()}}},
        {{"profile", "scramble", "{dir}/scrambled.ini", "{dir}/out.ini"},
         1,
         "",
         "scrambled already"},
        {{"profile", "scramble", "{dir}/plain.ini", "{dir}/readonly.ini"}, 1, "", "exists"},
        {{"profile", "scramble", "{dir}/plain.ini", "{dir}/readonly.ini", "--force"},
         1,
         "",
         "read-only"},
        {{"profile", "scramble", "{dir}/missing.ini", "{dir}/out.ini"}, 1, "", "missing.ini"},
        {{"profile", "unscramble", "{dir}/plain.ini", "{dir}/out.ini"}, 1, "", "not scrambled"},
        {{"profile", "unscramble", "{dir}/scrambled.ini", "{dir}/plain.ini", "--force"},
         0,
         "",
         "",
         {{"plain.ini", "[Printer]\nName=Office Laser 4\nCopies=3\n"}}},
        // profile check
        {{"profile", "check", "{dir}/plain.ini"}, 0, ""},
        {{"profile", "check", "{dir}/problems.ini"},
         1,
         "{dir}/problems.ini:1: key orphan before the first section; it is never read\n"
         "{dir}/problems.ini:4: neither a section, a key, a comment nor blank\n"
         "{dir}/problems.ini:5: key name again in [Printer] (first at line 3); only the first "
         "is read\n"
         "{dir}/problems.ini:6: section [printer] again (first at line 2); only the first is "
         "read\n"
         "{dir}/problems.ini:8: section name of 300 bytes; the library's scrambled reads take "
         "names up to 255\n"},
        {{"profile", "check", "{dir}/scrambled-problems.ini", "--json"},
         1,
         "{\"file\":\"{dir}/scrambled-problems.ini\",\"scrambled\":true,\"problems\":["
         "{\"line\":2,\"kind\":\"value-reads-absent\",\"message\":\"the value of Owner is "
         "stored as NONE, which the library's scrambled reads take for a missing value\"},"
         "{\"line\":3,\"kind\":\"duplicate-key\",\"message\":\"key owner again in [Job] (first "
         "at line 2); only the first is read\"}]}\n"},
        {{"profile", "check", "{dir}/missing.ini"}, 1, "", "missing.ini"},
        // addr
        {{"addr", "show", kInetAuaddr},
         0,
         "record    Auaddr (54 bytes)\nprotocol  17 (UDP)\naddr1     AF_INET 192.168.1.20 port "
         "161\naddr2     family 0x0000 (unknown) bytes " +
             Zeros(16) + "\n"},
        {{"addr", "show", kLptNsaddr},
         0,
         "record    Nsaddr (34 bytes)\nprotocol  270\naddr1     SRVC_AF_LPT portNumber 2 port "
         "52 protocolKind 2\naddr2     SRVC_AF_LPT name LPT_USB2:\n"},
        {{"addr", "show", kLptAuaddr, "--json"},
         0,
         "{\"record\":\"Auaddr\",\"protocol\":270,\"addr1\":{\"family\":\"SRVC_AF_LPT\","
         "\"familyCode\":38663,\"port\":4660,\"portName\":\"LPT_USB2:\"},\"addr2\":{\"family\":"
         "\"unknown\",\"familyCode\":0,\"port\":0,\"portName\":\"\"}}\n"},
        {{"addr", "show", "11zz"}, 2, "", "malformed hex"},
        {{"addr", "show", "1100"}, 2, "", "got 2"},
        {{"addr", "to-ns", kInetAuaddr}, 0, kInetNsaddr + "\n"},
        {{"addr", "to-ns", kLptAuaddr}, 0, kLptNsaddr + "\n"},
        {{"addr", "to-au", kLptNsaddr}, 0, kLptBack + "\n"},
        {{"addr", "to-ns",
          "0600"
          "3412" +
              Zeros(50)},
         1,
         "",
         "family 0x1234"},
        {{"addr", "to-au", kInetAuaddr}, 2, "", "expected 34 bytes"},
        {{"addr", "service", "snmp", "192.168.1.20"},
         0,
         "record    Auaddr (54 bytes)\nprotocol  17 (UDP)\naddr1     AF_INET 192.168.1.20 port "
         "161\naddr2     family 0x0000 (unknown) bytes " +
             Zeros(16) + "\nhex       " + kInetAuaddr + "\n"},
        {{"addr", "service", "snmp-trap", "0000000a:00005e005301"},
         0,
         "record    Auaddr (54 bytes)\nprotocol  1000 (IPX)\naddr1     AF_IPX network 0000000a "
         "node 00:00:5e:00:53:01 socket 0x9010\naddr2     family 0x0000 (unknown) bytes " +
             Zeros(16) +
             "\nhex       e803"
             "0600"
             "0000000a"
             "00005e005301"
             "9010" +
             Zeros(12 + 26) + "\n"},
        {{"addr", "service", "snmp", "192.168.1.20", "--stream"}, 1, "", "no stream address"},
        {{"addr", "service", "telnet", "192.168.1.20"}, 2, "", "unknown service telnet"},
        {{"addr", "service", "7", "192.168.1.20"}, 1, "", "of service 7"},
        {{"addr", "service", "snmp", "192.168.1.300"}, 2, "", "not an IPv4 address"},
        {{"addr", "local", "sctp"}, 2, "", "vkbctl: PROTOCOL"},
        // plugins, usage
        {{"plugins", "list", "job", "--dir", "{dir}"}, 1, ""},
        {{"plugins", "list", "printers"}, 2, "", "unknown kind printers"},
        {{"plugins", "list", "--dir", "{dir}/nowhere"}, 1, "", "no such directory"},
        {{"frobnicate"}, 2, "", "vkbctl: unknown command frobnicate\n"},
        {{"profile", "frobnicate", "{dir}/plain.ini"}, 2, "", "unknown command profile frobnicate"},
        {{"--frobnicate"}, 2, "", "vkbctl: unknown option --frobnicate\n"},
        {{}, 2, "", "a command is required: profile, addr, plugins, version"},
        {{"profile"}, 2, "", "vkbctl: profile needs one of: get, set, delete,"},
        {{"--version"}, 0, "vkbctl 0.1.0\n"},
    };
    return table;
}

std::string Expand(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
        text.replace(at, 5, dir);
        at += dir.size();
    }
    return text;
}

// The directory as a JSON text's content gives it (the platform's separator is a backslash on
// Windows).
std::string JsonEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    }
    return escaped;
}

// A profile file's sections, entries and comments in order, with the line ends, the blanks
// around '=' and the blank lines taken out. `set` and `delete` write through the platform's
// profile functions: the stand-in keeps every other byte of the file as it was, the real
// platform stores the file in a form of its own (CR LF line ends; Wine also writes every entry
// as "key=value" and drops blank lines), and what both keep is this.
std::string ProfileContent(const std::string& bytes) {
    std::string content;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        std::erase(line, '\r');
        const size_t equals = line.find('=');
        if (line[0] != '[' && line[0] != ';' && equals != std::string::npos) {
            auto trimmed = [](std::string text) {
                text.erase(0, text.find_first_not_of(" \t"));
                text.erase(text.find_last_not_of(" \t") + 1);
                return text;
            };
            line = trimmed(line.substr(0, equals)) + "=" + trimmed(line.substr(equals + 1));
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            content += line + "\n";
        }
    }
    return content;
}

bool WritesThroughThePlatform(const Invocation& invocation) {
#if defined(_WIN32)
    return invocation.args[0] == "profile" &&
           (invocation.args[1] == "set" || invocation.args[1] == "delete");
#else
    (void)invocation;
    return false;
#endif
}

// Sets up the fixtures, runs one invocation and checks its output and every file.
void Check(const Invocation& invocation) {
    TempDir dir;
    std::map<std::string, std::string> files = Fixtures();
    for (const auto& [name, bytes] : files) {
        WriteFileBytes(dir.Join(name), bytes);
    }
    chmod(dir.Join("readonly.ini").c_str(), 0444);
    std::vector<std::string> args;
    std::string shown = "vkbctl";
    for (const std::string& arg : invocation.args) {
        args.push_back(Expand(arg, dir.Path()));
        shown += " " + arg;
    }
    SCOPED_TRACE(shown);
    ProgramRun run = RunProgram(VKBCTL_PROGRAM, args, dir);
    EXPECT_EQ(run.status, invocation.status) << run.err;
    const bool json = std::find(invocation.args.begin(), invocation.args.end(), "--json") !=
                      invocation.args.end();
    EXPECT_EQ(run.out, Expand(invocation.out, json ? JsonEscaped(dir.Path()) : dir.Path()));
    if (invocation.err.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(invocation.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("vkbctl: ", 0), 0u) << run.err;
    }
    for (const auto& [name, bytes] : invocation.changes) {
        files[name] = bytes;
    }
    for (const auto& [name, bytes] : files) {
        if (invocation.changes.count(name) && WritesThroughThePlatform(invocation)) {
            EXPECT_EQ(ProfileContent(ReadFileBytes(dir.Join(name))), ProfileContent(bytes)) << name;
        } else {
            EXPECT_EQ(ReadFileBytes(dir.Join(name)), bytes) << name;
        }
    }
    EXPECT_EQ(FileMode(dir.Join("readonly.ini")), 0444u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        // Writes leave the platform's companion lock file beside what they wrote.
        const bool lock = name.size() > 5 && name.substr(name.size() - 5) == ".lock" &&
                          invocation.changes.count(name.substr(0, name.size() - 5));
        EXPECT_TRUE(files.count(name) || lock || name == ".out" || name == ".err")
            << "left behind: " << name;
    }
}

TEST(Vkbctl, EveryInvocationGivesItsOutputAndStatus) {
    for (const Invocation& invocation : Invocations()) {
        Check(invocation);
    }
}

// scramble, a read through the library, unscramble: the original bytes, whatever the line
// ends, comments, quotes or lines the library ignores.
TEST(Vkbctl, ScrambledRoundTripIsByteExact) {
    const std::string texts[] = {
        kPlain,
        "[Printer]\r\nName = \"Office Laser 4\" \r\n;note\r\nCopies=3",
        "stray=1\n[Printer]\nName=Office Laser 4\nno equals "
        "here\nCopies=3\n[Printer]\nCopies=9\n\n",
        "[Printer]\nName=Office Laser 4\nCopies=3\nPath=C:\\Spool\\\xE9t\xE9\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TempDir dir;
        WriteFileBytes(dir.Join("plain.ini"), text);
        ProgramRun scramble = RunProgram(
            VKBCTL_PROGRAM, {"profile", "scramble", dir.Join("plain.ini"), dir.Join("s.ini")}, dir);
        ASSERT_EQ(scramble.status, 0) << scramble.err;
        EXPECT_EQ(ReadFileBytes(dir.Join("s.ini")).find("Office"), std::string::npos);
        ProgramRun get = RunProgram(VKBCTL_PROGRAM,
                                    {"profile", "get", dir.Join("s.ini"), "printer", "name"}, dir);
        EXPECT_EQ(get.out, "Office Laser 4\n") << get.err;
        ProgramRun copies =
            RunProgram(VKBCTL_PROGRAM,
                       {"profile", "get", dir.Join("s.ini"), "Printer", "Copies", "--int"}, dir);
        EXPECT_EQ(copies.out, "3\n") << copies.err;
        ProgramRun unscramble =
            RunProgram(VKBCTL_PROGRAM,
                       {"profile", "unscramble", dir.Join("s.ini"), dir.Join("back.ini")}, dir);
        ASSERT_EQ(unscramble.status, 0) << unscramble.err;
        EXPECT_EQ(ReadFileBytes(dir.Join("back.ini")), text);
    }
}

TEST(Vkbctl, ScrambleRefusesWhatItCouldNotGiveBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"[SSData]\nVersion=1\n", "line 1: the section SSDATA"},
        {"[Printer]\nName=LRLV\n", "line 2: the value LRLV"},
        {"[Printer]\n" + std::string(256, 'k') + "=1\n", "line 2: a name of 256 bytes"},
    };
    for (const auto& [text, message] : cases) {
        TempDir dir;
        WriteFileBytes(dir.Join("plain.ini"), text);
        ProgramRun run = RunProgram(
            VKBCTL_PROGRAM, {"profile", "scramble", dir.Join("plain.ini"), dir.Join("s.ini")}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.Join("s.ini")));
    }
}

// The export table as the loaded library gives it is the committed list of the exports.
TEST(Vkbctl, VersionListsTheLoadedLibrarysExports) {
    TempDir dir;
    ProgramRun run = RunProgram(VKBCTL_PROGRAM, {"version"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "vkbctl 0.1.0");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("library 0.1.0 ", 0), 0u) << line;
    const std::filesystem::path library = line.substr(line.find(' ', 8) + 1);
    EXPECT_TRUE(library.is_absolute()) << line;
    EXPECT_EQ(library.filename().string().rfind(VKB_MODULE_FILE_NAME("vkbcore"), 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "exports 64");
    std::string rows((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    std::ifstream committed(VKB_EXPORTS_LIST);
    std::string expected;
    while (std::getline(committed, line)) {
        if (!line.empty() && line[0] != '#') {
            expected += line + "\n";
        }
    }
    EXPECT_EQ(rows, expected);

    ProgramRun json = RunProgram(VKBCTL_PROGRAM, {"version", "--json"}, dir);
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"ordinal\":393,\"name\":\"AuSrvcDebugSetModuleName\"}"),
              std::string::npos)
        << json.out;
}

// What the search finds in a directory, and whether each module loads.
TEST(Vkbctl, PluginsListTellsWhichModulesLoad) {
    TempDir dir;
    dir.Copy(VKB_TEST_PLUGIN, "good.dev");
    WriteFileBytes(dir.Join("broken.sts"), "not a module");
    ProgramRun run = RunProgram(VKBCTL_PROGRAM, {"plugins", "list", "--dir", dir.Path()}, dir);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find("dev " + dir.Join("good.dev") + " loads\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sts " + dir.Join("broken.sts") + " does not load: "), std::string::npos)
        << run.out;
    ProgramRun one =
        RunProgram(VKBCTL_PROGRAM, {"plugins", "list", "1", "--dir", dir.Path(), "--json"}, dir);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out,
              "[{\"kind\":\"dev\",\"id\":1,\"path\":"
              "\"" +
                  JsonEscaped(dir.Join("good.dev")) + "\",\"loads\":true}]\n");
    // Without --dir, the library's own directory, where the build puts the test module.
    ProgramRun own = RunProgram(VKBCTL_PROGRAM, {"plugins", "list", "vdp"}, dir);
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("vkbtestplugin.vdp loads"), std::string::npos) << own.out;
}

// The transport answers with this host's address, or says it has none.
TEST(Vkbctl, LocalAddressComesFromTheTransport) {
    TempDir dir;
    ProgramRun run = RunProgram(VKBCTL_PROGRAM, {"addr", "local", "udp"}, dir);
    if (run.status == 0) {
        EXPECT_NE(run.out.find("protocol  17 (UDP)\naddr1     AF_INET "), std::string::npos)
            << run.out;
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("vkbctl: the transport gave no local address"), std::string::npos)
            << run.err;
    }
}

// Every verb has its help, and the manual page is made from the same descriptions.
TEST(Vkbctl, EveryVerbHasHelpAndTheManualPageSaysTheSame) {
    const std::vector<std::vector<std::string>> verbs = {
        {"profile", "get"},      {"profile", "set"},
        {"profile", "delete"},   {"profile", "sections"},
        {"profile", "keys"},     {"profile", "dump"},
        {"profile", "scramble"}, {"profile", "unscramble"},
        {"profile", "check"},    {"addr", "show"},
        {"addr", "to-ns"},       {"addr", "to-au"},
        {"addr", "service"},     {"addr", "local"},
        {"plugins", "list"},     {"version"}};
    TempDir dir;
    ProgramRun man = RunProgram(VKBCTL_PROGRAM, {"--man"}, dir);
    ASSERT_EQ(man.status, 0);
#if defined(VKBCTL_MAN_PAGE)
    EXPECT_EQ(man.out, ReadFileBytes(VKBCTL_MAN_PAGE));
#endif
    for (std::vector<std::string> verb : verbs) {
        std::string path = "vkbctl";
        for (const std::string& word : verb) {
            path += " " + word;
        }
        verb.push_back("--help");
        ProgramRun help = RunProgram(VKBCTL_PROGRAM, verb, dir);
        EXPECT_EQ(help.status, 0) << path;
        EXPECT_NE(help.out.find("Usage: " + path), std::string::npos) << help.out;
        std::string roff;  // the manual page writes '-' as "\-"
        for (char c : path) {
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        EXPECT_NE(man.out.find(".SS \"" + roff), std::string::npos) << path;
    }
}

}  // namespace

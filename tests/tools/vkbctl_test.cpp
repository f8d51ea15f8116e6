// vkbctl, the real program, on real files in a temporary directory: a table of invocations
// with the output and exit status each must give, and the files each may change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "profile/scrambled_file.h"
#include "support/profile_read.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tools/run_program.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#endif

namespace {

// Counts bytes, not digits: each byte is two hex digits, so Zeros(8) gives sixteen characters. The
// sums passed below, such as 8 + 10 + 26, keep the padding of separate fields apart so a record's
// length can be added up.
std::string Zeros(size_t bytes) {
    return std::string(2 * bytes, '0');
}

// The spaces in "Copies = 3", the comment and the blank line are there to show that an edit leaves
// the other lines as they stand. [Paper] comes last and ends with a newline, so a key set in it is
// expected as one more line at the very end.
const std::string kPlain =
    "[Printer]\nName=Office Laser 4\nCopies = 3\n; a comment\n\n[Paper]\nSize=A4\n";
// The marker stands after the entries, and the same order is expected of what scramble and set
// write. It is a section of the file, but the sections and dump rows expect no sign of it.
const std::string kScrambled = ScrambledSection("Printer") +
                               ScrambledEntry("Name", "Office Laser 4") +
                               ScrambledEntry("Copies", "3") + ScrambledMarker();
const std::string kProblems =
    "orphan=1\n[Printer]\nName=a\njust text\nname=b\n[printer]\n"
    "Copies=2\n[" +
    std::string(300, 'x') + "]\n; fine\n";
// Only the name goes through Scrambled on the second line; NONE is written as the stored form
// itself, which is what the check must notice. The next line repeats the key in another case, so
// one file gives both a value that reads as absent and a duplicate.
const std::string kScrambledProblems = ScrambledSection("Job") + Scrambled("Owner") + "=NONE\n" +
                                       ScrambledEntry("owner", "x") + ScrambledMarker();

// An IPv4 Auaddr: UDP, 192.168.1.20 port 161; its Nsaddr; a local-port Auaddr and its Nsaddr.
const std::string kInetAuaddr =
    "1100"
    "0200"
    "00a1"
    "c0a80114" +
    Zeros(8 + 10 + 26);
// The shorter record, 34 bytes: 2 for the protocol and 16 for each address. In both records the
// protocol and family have their low byte first (1100 is 17), while the port has its high byte
// first (00a1 is 161). The Auaddr above has 26 bytes for each address, 54 in all.
const std::string kInetNsaddr =
    "1100"
    "0200"
    "00a1"
    "c0a80114" +
    Zeros(8 + 16);
// Nine bytes, one for each character and no terminator; the zeros that follow it in each record
// fill up the field. The constants below are built from it, so it has to be defined before them.
const std::string kPortName = "4c50545f555342323a";  // LPT_USB2:
// The port 3412 is 0x1234, or 4660, low byte first. It is larger than one byte on purpose, since
// the shorter record has room for only its low byte. Length: 2 + (2 + 2 + 9 + 13) + 26 = 54.
const std::string kLptAuaddr =
    "0e01"
    "0797"
    "3412" +
    kPortName + Zeros(13 + 26);
// Here the one port address is spread over both halves: the first holds the numbers, the second
// the name. Of port 0x1234 only 0x34 is left, which addr show prints as 52. Each half is 16 bytes:
// 2 + 1 + 1 + 2 + 10, then 2 + 9 + 5.
const std::string kLptNsaddr =
    "0e01"
    "0797"
    "02"
    "34"
    "0200" +
    Zeros(10) + "0797" + kPortName + Zeros(5);
// Converting there and back does not restore kLptAuaddr: the port comes back as 0x0034, and the
// second address, zero at first, is now equal to the first. The inner parentheses make each
// address a std::string before the joining; without them two plain literals would meet at a plus
// sign, which does not compile.
const std::string kLptBack = "0e01" +
                             ("0797"
                              "3400" +
                              kPortName + Zeros(13)) +
                             ("0797"
                              "3400" +
                              kPortName + Zeros(13));

// A scrambled file after a write of the library's, which stores plain names: a section
// appended, and a key added to the scrambled section under its plain name.
const std::string kWrittenPlain = ScrambledSection("Printer") +
                                  ScrambledEntry("Name", "Office Laser 4") + "Name=Other\n" +
                                  ScrambledMarker() + "[Printer]\nCopies=5\n";

// The world each invocation starts from: these files and, on POSIX, the special files and
// links of kSpecials.
std::map<std::string, std::string> Fixtures() {
    return {{"plain.ini", kPlain},
            {"scrambled.ini", kScrambled},
            {"readonly.ini", "[Printer]\nName=x\n"},
            {"problems.ini", kProblems},
            {"scrambled-problems.ini", kScrambledProblems},
            {"written.ini", kWrittenPlain},
            {"cr.ini", "[Printer]\rName=x\rCopies=3\r"},
            {"numbers.ini", "[Job]\nBig=99999999999\nLeast=-2147483648\n"}};
}

// One row of the table. The defaults on the last two members let a row stop after out; a row that
// lists changes has to spell out an empty err to reach them.
struct Invocation {
    std::vector<std::string> args;  // "{dir}" stands for the directory, here and in out
    // The rows use 0 for success, 1 when a well-formed request cannot be met or finds problems (no
    // such key, a read-only file, a failed check), and 2 when the arguments themselves are refused
    // (a missing KEY, malformed hex).
    int status;
    std::string out;       // the whole of stdout
    // A row that gives text here also demands that stderr begin with "vkbctl: ", wherever in the
    // message the text itself stands.
    std::string err = "";  // a part of stderr; empty: stderr must be empty
    // A name listed here either replaces a fixture's expected bytes or adds a new file, and it
    // also permits that file's lock file. The bytes are compared as written, with no "{dir}"
    // replaced in them.
    std::map<std::string, std::string> changes = {};  // files written, with their new bytes
};

void AddPosixInvocations(std::vector<Invocation>& table);

std::vector<Invocation> MakeInvocations() {
    std::vector<Invocation> table = {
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
        {{"profile", "get", "{dir}/numbers.ini", "Job", "Big", "--int"},
         0,
         "1215752191\n",
         "vkbctl: note: [Job] Big is stored as 99999999999, which does not fit 32 bits; the "
         "library reads it as 1215752191\n"},
        {{"profile", "get", "{dir}/numbers.ini", "Job", "Least", "--int"}, 0, "-2147483648\n"},
        {{"profile", "get", "{dir}/numbers.ini", "Job", "None", "--int", "--default",
          "99999999999"},
         2,
         "",
         "takes an integer from -2147483648 to 2147483647"},
        {{"profile", "get", "{dir}/numbers.ini", "Job", "None", "--int", "--default", "+12"},
         0,
         "12\n"},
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
        {{"profile", "set", "{dir}/plain.ini", "Paper", "Tray", "  padded  "},
         0,
         "",
         "",
         {{"plain.ini", kPlain + "Tray=\"  padded  \"\n"}}},
        {{"profile", "set", "{dir}/scrambled.ini", "Printer", "Copies", "'5'"},
         0,
         "",
         "",
         {{"scrambled.ini", ScrambledSection("Printer") + ScrambledEntry("Name", "Office Laser 4") +
                                Scrambled("Copies") + "=\"" + Scrambled("'5'") + "\"\n" +
                                ScrambledMarker()}}},
        {{"profile", "set", "{dir}/plain.ini", "Paper", "A=B", "y"}, 2, "", "key name"},
        // Names are taken as the platform takes them, blanks (space, tab) off their ends.
        {{"profile", "set", "{dir}/plain.ini", " \t ", "Tray", "y"},
         2,
         "",
         "section name is empty"},
        {{"profile", "set", "{dir}/plain.ini", "Paper", "\t ", "y"}, 2, "", "key name is empty"},
        {{"profile", "set", "{dir}/plain.ini", "Paper", " \t;Tray", "y"}, 2, "", "start with"},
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
        {{"profile", "check", "{dir}/written.ini"},
         1,
         "{dir}/written.ini:3: key Name of its section is stored in plain form, as the "
         "library's writes store names; this file is scrambled, and its reads of Name find the "
         "one at line 2, never this one\n"
         "{dir}/written.ini:6: section [Printer] is stored in plain form, as the library's "
         "writes store names; this file is scrambled, and its reads of [Printer] find the one "
         "at line 1, never this one\n"},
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
        {{"plugins", "list", "job", "--dir", "{dir}"},
         1,
         "",
         "vkbctl: no plug-in module found (kind job, in "},
        {{"plugins", "list", "--json", "--dir", "{dir}"},
         1,
         "[]\n",
         "vkbctl: no plug-in module found (any kind, in "},
        {{"plugins", "list", "printers"}, 2, "", "unknown kind printers"},
        {{"plugins", "list", "--dir", "{dir}/nowhere"}, 1, "", "no such directory"},
        {{"frobnicate"}, 2, "", "vkbctl: unknown command frobnicate\n"},
        {{"profile", "frobnicate", "{dir}/plain.ini"}, 2, "", "unknown command profile frobnicate"},
        {{"--frobnicate"}, 2, "", "vkbctl: unknown option --frobnicate\n"},
        {{}, 2, "", "a command is required: profile, addr, plugins, version"},
        {{"profile"}, 2, "", "vkbctl: profile needs one of: get, set, delete,"},
        {{"--version"}, 0, "vkbctl 0.1.0\n"},
    };
    AddPosixInvocations(table);
    return table;
}

const std::vector<Invocation>& Invocations() {
    static const std::vector<Invocation> table = MakeInvocations();
    return table;
}

#if defined(_WIN32)

void AddPosixInvocations(std::vector<Invocation>&) {}
void MakeSpecials(const TempDir&) {}
void ExpectSpecialsKept(const TempDir&) {}
bool IsSpecial(const std::string&) {
    return false;
}

#else

// Files that are no regular files, and symbolic links.
struct Special {
    const char* name;
    mode_t type;         // S_IFIFO or S_IFLNK
    const char* target;  // a link's
};
const Special kSpecials[] = {
    {"fifo", S_IFIFO, nullptr},
    {"fifo-link.ini", S_IFLNK, "fifo"},
    {"zero-link.ini", S_IFLNK, "/dev/zero"},
    {"link.ini", S_IFLNK, "plain.ini"},
    {"dangling.ini", S_IFLNK, "nowhere.ini"},
};

void MakeSpecials(const TempDir& dir) {
    for (const Special& special : kSpecials) {
        const std::string path = dir.Join(special.name);
        ASSERT_EQ(special.type == S_IFIFO ? mkfifo(path.c_str(), 0644)
                                          : symlink(special.target, path.c_str()),
                  0)
            << path;
    }
}

// Each special file is still what it was: the same kind, a link to the same target.
void ExpectSpecialsKept(const TempDir& dir) {
    for (const Special& special : kSpecials) {
        struct stat status;
        const std::string path = dir.Join(special.name);
        ASSERT_EQ(lstat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode & S_IFMT, special.type) << path;
        if (special.type == S_IFLNK) {
            char target[256] = {};
            EXPECT_GT(readlink(path.c_str(), target, sizeof(target) - 1), 0) << path;
            EXPECT_STREQ(target, special.target) << path;
        }
    }
}

bool IsSpecial(const std::string& name) {
    return std::any_of(std::begin(kSpecials), std::end(kSpecials),
                       [&](const Special& each) { return name == each.name; });
}

// Every verb that takes a file, on each file that is none (a FIFO, a device, a link to
// either): refused at once, exit 1; writes through links; bare CR line ends as the stand-in
// reads them.
void AddPosixInvocations(std::vector<Invocation>& table) {
    const std::pair<const char*, const char*> files[] = {
        {"{dir}/fifo", "is not a regular file (a FIFO)"},
        {"{dir}/fifo-link.ini", "is not a regular file (a FIFO)"},
        {"/dev/zero", "is not a regular file (a character device)"},
        {"{dir}/zero-link.ini", "is not a regular file (a character device)"},
    };
    for (const auto& [file, message] : files) {
        const std::vector<std::vector<std::string>> verbs = {
            {"get", file, "Printer", "Name"},
            {"get", file, "Printer", "Name", "--default", "x"},
            {"set", file, "Printer", "Name", "y"},
            {"delete", file, "Printer"},
            {"sections", file},
            {"keys", file, "Printer"},
            {"dump", file},
            {"check", file},
            {"scramble", file, "{dir}/out.ini"},
            {"unscramble", file, "{dir}/out.ini"},
            {"scramble", "{dir}/plain.ini", file, "--force"},
        };
        for (std::vector<std::string> verb : verbs) {
            verb.insert(verb.begin(), "profile");
            table.push_back({verb, 1, "", message});
        }
    }
    const std::vector<Invocation> links = {
        {{"profile", "get", "{dir}/link.ini", "Printer", "Name"}, 0, "Office Laser 4\n"},
        {{"profile", "set", "{dir}/link.ini", "Paper", "Tray", "upper"},
         0,
         "",
         "",
         {{"plain.ini", kPlain + "Tray=upper\n"}}},
        {{"profile", "set", "{dir}/dangling.ini", "Paper", "Tray", "upper"},
         1,
         "",
         "is a symbolic link to no file"},
        {{"profile", "scramble", "{dir}/readonly.ini", "{dir}/link.ini"}, 1, "", "exists"},
        {{"profile", "scramble", "{dir}/readonly.ini", "{dir}/link.ini", "--force"},
         0,
         "",
         "",
         {{"plain.ini",
           ScrambledSection("Printer") + ScrambledEntry("Name", "x") + ScrambledMarker()}}},
        {{"profile", "scramble", "{dir}/readonly.ini", "{dir}/dangling.ini"},
         1,
         "",
         "is a symbolic link to no file"},
        {{"profile", "get", "{dir}/cr.ini", "Printer", "Name"}, 1, "", "no [Printer] Name"},
        {{"profile", "check", "{dir}/cr.ini"},
         1,
         "{dir}/cr.ini:1: a carriage return without a line feed at column 10; the library ends "
         "lines at line feeds only, so what follows it is read as part of this line\n"},
    };
    table.insert(table.end(), links.begin(), links.end());
}

#endif

// Takes the text by value and edits that copy, so the table's rows keep their placeholder for the
// failure trace.
std::string Expand(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
        text.replace(at, 5, dir);
        // Continues behind the inserted path, so a directory whose own name contained the
        // placeholder could not make the loop run for ever. With "/tmp/a", "{dir}/x.ini" becomes
        // "/tmp/a/x.ini" and the search goes on from index 6.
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
    MakeSpecials(dir);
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
    ExpectSpecialsKept(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        // Writes leave the platform's companion lock file beside what they wrote.
        const bool lock = name.size() > 5 && name.substr(name.size() - 5) == ".lock" &&
                          invocation.changes.count(name.substr(0, name.size() - 5));
        EXPECT_TRUE(files.count(name) || IsSpecial(name) || lock || name == ".out" ||
                    name == ".err")
            << "left behind: " << name;
    }
}

TEST(Vkbctl, EveryInvocationGivesItsOutputAndStatus) {
    for (const Invocation& invocation : Invocations()) {
        // Check uses only EXPECT macros, so a failing row is reported and the remaining rows still
        // run.
        Check(invocation);
    }
}

// scramble, a read through the library, unscramble: the original bytes, whatever the line
// ends, comments, quotes or lines the library ignores.
TEST(Vkbctl, ScrambledRoundTripIsByteExact) {
    // The reads below are the same for each text, so the first [Printer] in each must give Name as
    // Office Laser 4 and Copies as 3. The second text has CRLF ends, a quoted value and no final
    // newline; the third has a later Copies=9 that must lose to the first; the fourth has
    // backslashes and bytes outside ASCII.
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
        // Without the scrambled file the steps below mean nothing, so a failure here ends the
        // whole test, the remaining texts included.
        ASSERT_EQ(scramble.status, 0) << scramble.err;
        // Shows that the file was really changed: a scramble that merely copied its input would
        // pass the byte comparison at the end.
        EXPECT_EQ(ReadFileBytes(dir.Join("s.ini")).find("Office"), std::string::npos);
        // Section and key are asked for in lower case, so this also shows that names in a
        // scrambled file are matched without regard to case. For the quoted text the value is
        // expected without its quotes.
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
        // The whole file is compared, so a changed line end, a lost comment or an added final
        // newline would fail.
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
        // The status is 1 because the fault lies in the file's contents; profile set refuses the
        // same value LRLV with 2, since there it is an argument.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // A refusal must leave no output at all, not even the part before the offending line.
        EXPECT_FALSE(std::filesystem::exists(dir.Join("s.ini")));
    }
}

// What set stores, get gives back, whatever blanks or quotes are at the value's ends (the
// library's reads take blanks and a pair of quotes off), in a plain and a scrambled file.
TEST(Vkbctl, SetValuesReadBackAsGiven) {
    const std::string values[] = {"plain",    "  padded  ", " lead",  "trail\t",   "\"quoted\"",
                                  "'single'", "\"",         "\"open", "a \"b\" c", "\"\"",
                                  "",         "   ",        "'\""};
    for (const std::string& start : {kPlain, kScrambled}) {
        TempDir dir;
        const std::string file = dir.Write("profile.ini", start);
        for (const std::string& value : values) {
            SCOPED_TRACE((start == kPlain ? "plain: [" : "scrambled: [") + value + "]");
            ProgramRun set =
                RunProgram(VKBCTL_PROGRAM, {"profile", "set", file, "Printer", "Port", value}, dir);
            EXPECT_EQ(set.status, 0) << set.err;
            ProgramRun get =
                RunProgram(VKBCTL_PROGRAM, {"profile", "get", file, "printer", "port"}, dir);
            EXPECT_EQ(get.status, 0) << get.err;
            EXPECT_EQ(get.out, value + "\n");
        }
    }
}

#if !defined(_WIN32)

// dump and scramble decide everything from the bytes of one read: while the file is
// replaced over and over by its plain and its scrambled form, dump prints the plain text
// every time, and scramble either refuses the scrambled form or writes the scrambled one.
TEST(Vkbctl, OneReadDecidesWhileTheFileIsReplaced) {
    TempDir dir;
    const std::string plain = dir.Write("plain.ini", kPlain);
    ASSERT_EQ(
        RunProgram(VKBCTL_PROGRAM, {"profile", "scramble", plain, dir.Join("s.ini")}, dir).status,
        0);
    const std::string scrambled = ReadFileBytes(dir.Join("s.ini"));
    const std::string target = dir.Join("target.ini");
    WriteFileBytes(target, kPlain);
    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        const std::string next = dir.Join("next.ini");
        for (unsigned round = 0; !stop.load(); ++round) {
            WriteFileBytes(next, round % 2 ? scrambled : kPlain);
            rename(next.c_str(), target.c_str());
        }
    });
    for (int run = 0; run < 100; ++run) {
        ProgramRun dump = RunProgram(VKBCTL_PROGRAM, {"profile", "dump", target}, dir);
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.out, kPlain) << "run " << run;
        ProgramRun scramble = RunProgram(
            VKBCTL_PROGRAM, {"profile", "scramble", target, dir.Join("out.ini"), "--force"}, dir);
        if (scramble.status == 0) {
            EXPECT_EQ(ReadFileBytes(dir.Join("out.ini")), scrambled) << "run " << run;
        } else {
            EXPECT_EQ(scramble.status, 1);
            EXPECT_NE(scramble.err.find("is scrambled already"), std::string::npos) << scramble.err;
        }
    }
    stop = true;
    replacer.join();
}

// Where the system refuses this user a read or a write, vkbctl says why (exit 1) and changes
// nothing. The program runs as an unprivileged user (a privileged test gives its ids up for
// it), from a copy where any user may run it.
TEST(Vkbctl, RefusalsOfTheSystemGiveItsReason) {
    const uid_t user = geteuid() == 0 ? 65534 : geteuid();
    TempDir tools;
    const std::filesystem::path built = std::filesystem::path(VKBCTL_PROGRAM).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        if (name == "vkbctl" ||
            (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)) {
            std::filesystem::copy(entry.path(), tools.Join(name),
                                  std::filesystem::copy_options::copy_symlinks);
        }
    }
    const std::string program = tools.Join("vkbctl");
    TempDir dir;
    const std::map<std::string, std::pair<std::string, mode_t>> files = {
        {"unreadable.ini", {kPlain, 0000}},
        {"closed/open.ini", {kPlain, 0666}},
        {"shared/owned.ini", {kPlain, 0644}},
    };
    ASSERT_EQ(mkdir(dir.Join("closed").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.Join("shared").c_str(), 0777), 0);
    for (const auto& [name, content] : files) {
        WriteFileBytes(dir.Join(name), content.first);
        ASSERT_EQ(chmod(dir.Join(name).c_str(), content.second), 0);
    }
    ASSERT_EQ(chmod(dir.Join("closed").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Join("shared").c_str(), 0777), 0);  // whatever the umask left
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tools.Path().c_str(), 0755), 0);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"profile", "get", "unreadable.ini", "Printer", "Name"},
         "cannot be read: Permission denied"},
        {{"profile", "get", "unreadable.ini", "Printer", "Name", "--default", "x"},
         "cannot be read: Permission denied"},
        {{"profile", "keys", "unreadable.ini", "Printer"}, "cannot be read: Permission denied"},
        {{"profile", "sections", "unreadable.ini"}, "cannot be read: Permission denied"},
        {{"profile", "dump", "unreadable.ini"}, "cannot be read: Permission denied"},
        {{"profile", "check", "unreadable.ini"}, "cannot be read: Permission denied"},
        {{"profile", "set", "closed/open.ini", "Printer", "Name", "y"},
         "closed/open.ini: its directory closed may not be written by this user (permission "
         "denied); not changed"},
        {{"profile", "delete", "closed/open.ini", "Printer"}, "its directory closed may not be"},
        {{"profile", "scramble", "closed/open.ini", "closed/new.ini"},
         "closed/new.ini: its directory closed may not be written"},
    };
    if (user != geteuid()) {  // a file of another user's, in a directory anyone may write
        cases.push_back({{"profile", "set", "shared/owned.ini", "Printer", "Name", "y"},
                         "shared/owned.ini: the file may not be written by this user (permission "
                         "denied); not changed"});
        cases.push_back({{"profile", "scramble", "closed/open.ini", "shared/owned.ini", "--force"},
                         "the file may not be written by this user"});
    }
    for (const Case& each : cases) {
        std::string shown = "vkbctl";
        for (const std::string& arg : each.args) {
            shown += " " + arg;
        }
        SCOPED_TRACE(shown);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);  // the paths above are relative to it
        ProgramRun run = RunProgramAs(program, each.args, dir, user);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(each.message), std::string::npos) << run.err;
        for (const auto& [name, content] : files) {
            chmod(dir.Join(name).c_str(), 0644);
            EXPECT_EQ(ReadFileBytes(dir.Join(name)), content.first) << name;
            chmod(dir.Join(name).c_str(), content.second);
        }
        EXPECT_EQ(DirectoryNames(dir.Join("closed")), std::vector<std::string>{"open.ini"});
        EXPECT_EQ(DirectoryNames(dir.Join("shared")), std::vector<std::string>{"owned.ini"});
    }
    ASSERT_EQ(chdir("/"), 0);
    chmod(dir.Join("closed").c_str(), 0755);  // so that the directory can be removed
}

// A link that another user put in a directory that everyone may write (as /tmp) is not
// followed by a write, as the system follows none such when it opens a file: otherwise that
// user could lead a privileged user's write to any file. Needs a user who can give a link to
// another.
TEST(Vkbctl, WritesFollowNoLinkOfAnotherUserInASharedDirectory) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a privileged user can make a link that another user owns";
    }
    TempDir dir;
    const std::string target = dir.Write("target.ini", kPlain);
    const std::string shared = dir.Join("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/printer.ini";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    const std::vector<std::vector<std::string>> writes = {
        {"profile", "set", link, "Printer", "Name", "x"},
        {"profile", "delete", link, "Printer"},
        {"profile", "scramble", dir.Join("target.ini"), link, "--force"},
    };
    for (const std::vector<std::string>& args : writes) {
        SCOPED_TRACE(args[1]);
        ProgramRun run = RunProgram(VKBCTL_PROGRAM, args, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("belongs to another user, in a directory that everyone may write; "
                               "not followed"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFileBytes(target), kPlain);
    }
    // A link of the writer's own is followed, to the file it leads to.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    ProgramRun own = RunProgram(VKBCTL_PROGRAM, writes[0], dir);
    EXPECT_EQ(own.status, 0) << own.err;
    std::string changed = kPlain;
    changed.replace(changed.find("Office Laser 4"), 14, "x");
    EXPECT_EQ(ReadFileBytes(target), changed);
    struct stat status;
    EXPECT_TRUE(lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
}

// A writer's hold on a profile file's lock, as vkbcore-profile(5) describes it: an exclusive
// flock on the lock file. Knows when another process has opened the lock file since the
// hold was taken (as vkbctl does before it waits for the lock).
class LockHold {
  public:
    explicit LockHold(const std::string& lockFile)
        : fd_(open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)),
          notices_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << lockFile;
        EXPECT_GE(inotify_add_watch(notices_, lockFile.c_str(), IN_OPEN), 0) << lockFile;
    }
    ~LockHold() {
        Release();
        close(notices_);
    }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

    // Whether someone opened the lock file within 30 s.
    bool OpenedByAnother() {
        struct pollfd ready = {notices_, POLLIN, 0};
        return poll(&ready, 1, 30000) == 1;
    }
    void Release() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
    int notices_;
};

ProgramRun RunProgramLater(const std::vector<std::string>& args, const TempDir& dir) {
    return RunProgram(VKBCTL_PROGRAM, args, dir);
}

// scramble and unscramble replace their output under its writers' lock: while another writer
// holds it, vkbctl waits, writes once it is let go, or gives up after the platform's bound
// with a message and writes nothing; a file scrambled onto itself that the holder changed
// meanwhile is not replaced either, since its change would be lost. The lock of a name too
// long for "<name>.lock" is the one the library takes.
TEST(Vkbctl, WholeFileWritesTakeTheWritersLock) {
    const std::string kOld = "[Old]\nKept=1\n";
    // Held throughout: vkbctl gives up.
    TempDir held;
    const std::string heldIn = held.Write("plain.ini", kPlain);
    const std::string heldOut = held.Write("out.ini", kOld);
    LockHold keep(held.Join("out.ini.lock"));
    const auto started = std::chrono::steady_clock::now();
    auto givingUp =
        std::async(std::launch::async, RunProgramLater,
                   std::vector<std::string>{"profile", "scramble", heldIn, heldOut, "--force"},
                   std::cref(held));

    // Let go while vkbctl waits: the write is made, to a name of 255 bytes, whose lock file
    // the library names (made here by a write of the library's).
    TempDir later;
    const std::string laterIn = later.Write("plain.ini", kPlain);
    const std::string longName = std::string(251, 'n') + ".ini";
    const std::string laterOut = later.Join(longName);
    ASSERT_EQ(
        RunProgram(VKBCTL_PROGRAM, {"profile", "set", laterOut, "Old", "Kept", "1"}, later).status,
        0);
    std::string lockName;
    for (const std::string& name : DirectoryNames(later.Path())) {
        if (name != longName && name.size() > 5 && name.substr(name.size() - 5) == ".lock") {
            lockName = name;
        }
    }
    ASSERT_EQ(lockName.size(), 255u) << lockName;
    ASSERT_EQ(
        RunProgram(VKBCTL_PROGRAM, {"profile", "scramble", laterIn, later.Join("free.ini")}, later)
            .status,
        0);
    const std::string scrambled = ReadFileBytes(later.Join("free.ini"));
    {
        LockHold hold(later.Join(lockName));
        auto run = std::async(
            std::launch::async, RunProgramLater,
            std::vector<std::string>{"profile", "scramble", laterIn, laterOut, "--force"},
            std::cref(later));
        ASSERT_TRUE(hold.OpenedByAnother());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(ReadFileBytes(laterOut), kOld);  // waiting
        hold.Release();
        ProgramRun done = run.get();
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(ReadFileBytes(laterOut), scrambled);
    }

    // Scrambled onto itself, and changed by the holder after vkbctl read it.
    TempDir self;
    const std::string file = self.Write("self.ini", kPlain);
    {
        LockHold hold(self.Join("self.ini.lock"));
        auto run =
            std::async(std::launch::async, RunProgramLater,
                       std::vector<std::string>{"profile", "scramble", file, file, "--force"},
                       std::cref(self));
        ASSERT_TRUE(hold.OpenedByAnother());  // it has read the file, and waits
        const std::string changed = "[Printer]\nName=changed\n";
        WriteFileBytes(self.Join("next.ini"), changed);
        ASSERT_EQ(rename(self.Join("next.ini").c_str(), file.c_str()), 0);
        hold.Release();
        ProgramRun refused = run.get();
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(file + ": another writer changed it after it was read; nothing "
                                          "written"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(ReadFileBytes(file), changed);
    }

    ProgramRun gaveUp = givingUp.get();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(gaveUp.status, 1);
    EXPECT_NE(gaveUp.err.find(heldOut + ": another writer has held its lock " +
                              held.Join("out.ini.lock") + " for 10 s; nothing written"),
              std::string::npos)
        << gaveUp.err;
    EXPECT_GE(waited, std::chrono::milliseconds(VKB_PROFILE_LOCK_WAIT));
    EXPECT_EQ(ReadFileBytes(heldOut), kOld);
    EXPECT_EQ(DirectoryNames(held.Path()),
              (std::vector<std::string>{".err", ".out", "out.ini", "out.ini.lock", "plain.ini"}));
}

// The library's writes and vkbctl's whole-file writes of one file, at once, lose nothing:
// after each unscramble the file holds what it wrote (a library write begun before it had
// the lock cannot put back the older file), and the last of the library's writes is there
// at the end.
TEST(Vkbctl, WholeFileWritesLoseNoUpdateOfTheLibrarys) {
    TempDir dir;
    const std::string out = dir.Write("out.ini", "[Job]\nCount=0\n");
    constexpr int kRuns = 40;
    for (int run = 1; run <= kRuns; ++run) {
        dir.Write(
            "in" + std::to_string(run) + ".ini",
            ScrambledSection("Run") + ScrambledEntry("R", std::to_string(run)) + ScrambledMarker());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::atomic<int> lastWritten{0};
    std::thread writer([&] {
        for (int count = 1; !stop.load(); ++count) {
            if (WritePrivateProfileStringA("Job", "Count", std::to_string(count).c_str(),
                                           out.c_str())) {
                lastWritten = count;
            }
            writes.fetch_add(1);
        }
    });
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(run);
        ProgramRun unscramble =
            RunProgram(VKBCTL_PROGRAM,
                       {"profile", "unscramble", dir.Join("in" + std::to_string(run) + ".ini"), out,
                        "--force"},
                       dir);
        ASSERT_EQ(unscramble.status, 0) << unscramble.err;
        // Two more writes of the library's: whichever was under way has ended.
        const int seen = writes.load();
        vkbtest::WaitUntil([&] { return writes.load() >= seen + 2; }, std::chrono::seconds(30));
        EXPECT_EQ(ReadProfileValue(out, "Run", "R"), std::to_string(run));
    }
    stop = true;
    writer.join();
    EXPECT_EQ(ReadProfileValue(out, "Job", "Count"), std::to_string(lastWritten.load()));
    EXPECT_EQ(ReadProfileValue(out, "Run", "R"), std::to_string(kRuns));
}

#endif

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
    // Which branch runs depends on the host's network, so both are accepted. Any status other than
    // 0 or 1 still fails, a crash included.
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

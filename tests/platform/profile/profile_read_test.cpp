// The stand-in's profile reads: the file format, the cuts, lists and integers, and a cache
// that never serves a stale file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

constexpr char kFormatSample[] =
    "; a comment line\n"
    "Stray=before any section\n"
    "[General]\n"
    "Name = Printer One  \n"
    "Quoted = \"  spaced  \"\n"
    "Single='x'\n"
    "Mismatch=\"abc'\n"
    "Empty=\n"
    "no equals sign here\n"
    "  \tIndented\t=\tyes\n"
    "=no name\n"
    ";Commented=1\n"
    "Dup=first\n"
    "Dup=second\n"
    "\n"
    "[general]\n"
    "Other=in the second section of that name\n"
    "[Win]\r\n"
    "Crlf=value\r\n"
    "[ Spaced Section ]\n"
    "k=v\n"
    "[Bytes]\n"
    "high=\xC3\xA9\xFF\n"
    "semi=a ; b\n"
    "eq=a=b\n"
    "last=no line end";

std::string ReadString(const std::string& file, const char* section, const char* key,
                       DWORD size = 256, const char* defaultText = "<default>") {
    std::string buffer(size, '\x7F');
    DWORD count =
        GetPrivateProfileStringA(section, key, defaultText, buffer.data(), size, file.c_str());
    EXPECT_LT(count, size == 0 ? 1 : size);
    return buffer.substr(0, count);
}

// Names each followed by a zero, as a list is counted (without the list's final zero).
std::string NameList(std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) {
        list.append(name).push_back('\0');
    }
    return list;
}

TEST(ProfileRead, FormatOfThePlatformsFiles) {
    TempDir dir;
    const std::string file = dir.Join("format.ini");
    WriteFileBytes(file, kFormatSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "Name", "Printer One"},
        {"GENERAL", "name", "Printer One"},
        {"  General\t", " Name ", "Printer One"},
        {"General", "Quoted", "  spaced  "},
        {"General", "Single", "x"},
        {"General", "Mismatch", "\"abc'"},
        {"General", "Empty", ""},
        {"General", "Indented", "yes"},
        {"General", "Dup", "first"},
        {"General", "Commented", "<default>"},
        {"General", ";Commented", "<default>"},
        {"General", "no equals sign here", "<default>"},
        {"General", "Other", "<default>"},
        {"general", "Other", "<default>"},
        {"", "Stray", "<default>"},
        {"Win", "Crlf", "value"},
        {"Spaced Section", "k", "v"},
        {"Bytes", "high", "\xC3\xA9\xFF"},
        {"Bytes", "semi", "a ; b"},
        {"Bytes", "eq", "a=b"},
        {"Bytes", "last", "no line end"},
        {"Missing", "Name", "<default>"},
        {"General", "Missing", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadString(file, c.section, c.key), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    EXPECT_EQ(ReadString(dir.Join("absent.ini"), "General", "Name"), "<default>");
}

// Section and key names match at every length and in every byte, folding the case of ASCII
// letters only: a byte one bit away never matches, and neither does the other "case" of a
// byte that is not a letter ('@' and '`', '[' and '{', bytes above 127).
TEST(ProfileRead, NamesMatchInEveryByteFoldingOnlyLetters) {
    TempDir dir;
    const std::string file = dir.Join("names.ini");
    const std::string alphabet = "kEy@[\xC1z9_";
    std::vector<std::string> names;
    std::string text;
    for (size_t length = 1; length <= 19; ++length) {
        std::string name = "k";  // neither '[' nor ';' first: a key line
        for (size_t at = 1; at < length; ++at) {
            name += alphabet[(at * 7 + length) % alphabet.size()];
        }
        text += "[" + name + "]\n" + name + "=" + std::to_string(length) + "\n";
        names.push_back(name);
    }
    WriteFileBytes(file, text);
    for (const std::string& name : names) {
        const std::string value = std::to_string(name.size());
        EXPECT_EQ(ReadString(file, name.c_str(), name.c_str()), value) << name;
        for (size_t at = 0; at < name.size(); ++at) {
            const unsigned char c = static_cast<unsigned char>(name[at]);
            const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            std::string otherCase = name;
            otherCase[at] = static_cast<char>(c ^ 0x20);
            std::string otherByte = name;
            otherByte[at] = static_cast<char>(c ^ 0x01);
            const std::string expected = letter ? value : "<default>";
            EXPECT_EQ(ReadString(file, otherCase.c_str(), name.c_str()), expected) << name << at;
            EXPECT_EQ(ReadString(file, name.c_str(), otherCase.c_str()), expected) << name << at;
            EXPECT_EQ(ReadString(file, otherByte.c_str(), name.c_str()), "<default>") << name << at;
            EXPECT_EQ(ReadString(file, name.c_str(), otherByte.c_str()), "<default>") << name << at;
        }
    }
}

TEST(ProfileRead, ValuesAndDefaultsAreCutToTheBuffer) {
    TempDir dir;
    const std::string file = dir.Join("cut.ini");
    WriteFileBytes(file, "[s]\nk=Printer One\n");
    EXPECT_EQ(ReadString(file, "s", "k", 4), "Pri");
    EXPECT_EQ(ReadString(file, "s", "k", 1), "");
    EXPECT_EQ(ReadString(file, "s", "k", 12), "Printer One");
    EXPECT_EQ(ReadString(file, "s", "absent", 5, "defaults"), "defa");
    // The platform drops a default's trailing blanks; a null default is empty.
    EXPECT_EQ(ReadString(file, "s", "absent", 64, "dflt \t "), "dflt");
    EXPECT_EQ(ReadString(file, "s", "absent", 64, nullptr), "");

    char untouched[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", untouched, 0, file.c_str()), 0u);
    EXPECT_EQ(std::string(untouched, 4), "abcd");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", nullptr, 10, file.c_str()), 0u);
}

TEST(ProfileRead, NullNamesListSectionsAndKeys) {
    TempDir dir;
    const std::string file = dir.Join("format.ini");
    WriteFileBytes(file, kFormatSample);
    EXPECT_EQ(ReadString(file, nullptr, nullptr),
              NameList({"General", "Win", "Spaced Section", "Bytes"}));
    EXPECT_EQ(ReadString(file, "general", nullptr),
              NameList({"Name", "Quoted", "Single", "Mismatch", "Empty", "Indented", "Dup"}));
    EXPECT_EQ(ReadString(file, "Missing", nullptr, 64, "dflt"), "dflt");

    // A full list ends in a further zero; one that does not fit is cut inside its last
    // name, ended by two zeros, and counts size - 2.
    WriteFileBytes(file, "[s]\nAB=1\nCDE=2\n");
    struct Case {
        DWORD size;
        DWORD count;
        std::string bytes;  // the whole buffer after the call
    };
    const Case cases[] = {
        {8, 7, std::string("AB\0CDE\0\0", 8)}, {7, 5, std::string("AB\0CD\0\0", 7)},
        {5, 3, std::string("AB\0\0\0", 5)},    {4, 2, std::string("AB\0\0", 4)},
        {3, 1, std::string("A\0\0", 3)},       {2, 0, std::string("\0\0", 2)},
        {1, 0, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        std::string buffer(c.size, '\x7F');
        EXPECT_EQ(GetPrivateProfileStringA("s", nullptr, "", buffer.data(), c.size, file.c_str()),
                  c.count)
            << "size " << c.size;
        EXPECT_EQ(buffer, c.bytes) << "size " << c.size;
    }
    WriteFileBytes(file, "[empty]\n");
    std::string buffer(4, '\x7F');
    EXPECT_EQ(GetPrivateProfileStringA("empty", nullptr, "d", buffer.data(), 4, file.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(ProfileRead, IntegersAreSignedDecimalThatWraps) {
    TempDir dir;
    const std::string file = dir.Join("numbers.ini");
    WriteFileBytes(file,
                   "[n]\nneg= -12\nplus=+7x\nhex=0x1F\nletters=abc\nbig=4294967297\n"
                   "min=-2147483648\nover=2147483648\nempty=\nquoted=\"42\"\nspaced=' \t-5'\n");
    struct Case {
        const char* key;
        INT expected;
    };
    const Case cases[] = {
        {"neg", -12},   {"plus", 7},        {"hex", 0},          {"letters", 0},
        {"big", 1},     {"min", INT32_MIN}, {"over", INT32_MIN}, {"empty", 0},
        {"quoted", 42}, {"spaced", -5},     {"absent", 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("n", c.key, 99, file.c_str())), c.expected)
            << c.key;
    }
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("absent", "neg", -3, file.c_str())), -3);
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("n", nullptr, -3, file.c_str())), -3);
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("n", "neg", -3, nullptr)), -3);
}

TEST(ProfileRead, RelativeNamesResolveAgainstTheCurrentDirectory) {
    TempDir dir;
    WriteFileBytes(dir.Join("bare.ini"), "[s]\nk=here\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::string value = ReadString("bare.ini", "s", "k");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(value, "here");
}

// Edits made behind the stand-in's back, even of the same size in the same clock tick as
// the read before them, are seen at the next read.
TEST(ProfileRead, NeverServesAStaleFile) {
    TempDir dir;
    const std::string file = dir.Join("edited.ini");
    WriteFileBytes(file, "[s]\nk=one\n");
    EXPECT_EQ(ReadString(file, "s", "k"), "one");
    for (const char* value : {"two", "six", "ten"}) {
        int fd = open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::string text = std::string("[s]\nk=") + value + "\n";
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        close(fd);
        EXPECT_EQ(ReadString(file, "s", "k"), value);
    }
    // Replaced by another file, as an editor saves.
    WriteFileBytes(dir.Join("other.ini"), "[s]\nk=new\n");
    ASSERT_EQ(rename(dir.Join("other.ini").c_str(), file.c_str()), 0);
    EXPECT_EQ(ReadString(file, "s", "k"), "new");
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(ReadString(file, "s", "k"), "<default>");
}

// Once a file is old enough for its stamp to be trusted, reads no longer stat it but rely on
// the file system's notifications. Every kind of change must still reach the next read:
// made in place, by replacing the file or its directory, or while a forked child reads the
// same file (the child must not take the parent's notifications).
TEST(ProfileRead, NeverServesAStaleFileOnceItHasSettled) {
    TempDir dir;
    const std::string directory = dir.Join("profiles");
    const std::string file = directory + "/settled.ini";
    auto rewriteInPlace = [&](const char* text) {
        int fd = open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, text, strlen(text), 0), static_cast<ssize_t>(strlen(text)));
        close(fd);
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* expected;
    };
    const Change changes[] = {
        {"rewritten in place, same size", [&] { rewriteInPlace("[s]\nk=two\n"); }, "two"},
        {"replaced by another file",
         [&] {
             WriteFileBytes(directory + "/other.ini", "[s]\nk=new\n");
             ASSERT_EQ(rename((directory + "/other.ini").c_str(), file.c_str()), 0);
         },
         "new"},
        {"removed", [&] { ASSERT_EQ(unlink(file.c_str()), 0); }, "<default>"},
        {"its directory replaced",
         [&] {
             ASSERT_EQ(rename(directory.c_str(), (directory + ".old").c_str()), 0);
             ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
             WriteFileBytes(file, "[s]\nk=moved\n");
         },
         "moved"},
        {"rewritten while a forked child reads it",
         [&] {
             rewriteInPlace("[s]\nk=six\n");
             pid_t child = fork();
             if (child == 0) {
                 char value[16];
                 GetPrivateProfileStringA("s", "k", "", value, sizeof(value), file.c_str());
                 _exit(strcmp(value, "six") == 0 ? 0 : 1);
             }
             int status = -1;
             ASSERT_TRUE(vkbtest::ReapChildBy(
                 child, std::chrono::steady_clock::now() + std::chrono::seconds(20), status));
             EXPECT_EQ(status, 0) << "the child read the file as it is";
         },
         "six"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        std::filesystem::remove_all(directory + ".old");
        std::filesystem::create_directories(directory);
        WriteFileBytes(file, "[s]\nk=one\n");
        // Past the file system's clock tick, the stamp is trusted: the first read checks it,
        // the second relies on the notifications alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(ReadString(file, "s", "k"), "one");
        ASSERT_EQ(ReadString(file, "s", "k"), "one");
        change.make();
        EXPECT_EQ(ReadString(file, "s", "k"), change.expected);
    }
}

// A directory replaced by rename leaves its watch on the directory that moved away; the one
// now at its path is watched in its turn, however often that happens.
TEST(ProfileRead, NeverServesAStaleFileAfterItsDirectoryIsReplacedAgain) {
    TempDir dir;
    const std::string directory = dir.Join("profiles");
    const std::string file = directory + "/settled.ini";
    std::filesystem::create_directories(directory);
    WriteFileBytes(file, "[s]\nk=0\n");
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the stamp is trusted
        ASSERT_EQ(ReadString(file, "s", "k"), std::to_string(round - 1));
        ASSERT_EQ(ReadString(file, "s", "k"), std::to_string(round - 1));
        const std::string old = directory + ".old" + std::to_string(round);
        ASSERT_EQ(rename(directory.c_str(), old.c_str()), 0);
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
        WriteFileBytes(file, "[s]\nk=" + std::to_string(round) + "\n");
        EXPECT_EQ(ReadString(file, "s", "k"), std::to_string(round));
    }
}

// Children forked while other threads read (and so hold the cache's and the watch's locks
// now and then) read and write at once in the child: nothing of the parent's threads is
// waited for there.
TEST(ProfileRead, AChildForkedWhileThreadsReadCanReadAndWrite) {
    if (kBuiltWithSanitizerAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator may be locked by a reader at the fork";
    }
    TempDir dir;
    const std::string file = dir.Write("forked.ini", "[s]\nk=parent\n");
    const std::string other = dir.Write("other.ini", "[s]\nk=other\n");
    std::atomic<bool> reading{true};
    std::vector<std::thread> readers;
    for (int index = 0; index < 4; ++index) {
        readers.emplace_back([&, index] {
            const std::string& path = index % 2 ? file : other;
            while (reading.load()) {
                ReadString(path, "s", "k");
                if (index == 3) {
                    // A write now and then, so that entries are replaced under the lock.
                    WritePrivateProfileStringA("t", "n", "1", other.c_str());
                }
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(20);  // a child that deadlocked ends, and the parent sees it
            bool ok = ReadString(file, "s", "k") == "parent" &&
                      WritePrivateProfileStringA("c", "k", "1", file.c_str()) &&
                      ReadString(file, "c", "k") == "1" && ReadString(other, "s", "k") == "other";
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    reading = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
}

// Within a read scope the thread's reads of the file come from the version that the scope
// began with, whatever another process writes meanwhile; the first read after the scope
// sees the write.
TEST(ProfileRead, AReadScopeHoldsOneVersion) {
    TempDir dir;
    const std::string file = dir.Write("scope.ini", "[s]\nk=one\n");
    for (bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled file" : "fresh file");
        WriteFileBytes(file, "[s]\nk=one\n");
        if (settled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        VkbBeginProfileRead(file.c_str());
        EXPECT_EQ(ReadString(file, "s", "k"), "one");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(WritePrivateProfileStringA("s", "k", "two", file.c_str()) ? 0 : 1);
        }
        int status = -1;
        ASSERT_TRUE(vkbtest::ReapChildBy(
            child, std::chrono::steady_clock::now() + std::chrono::seconds(20), status));
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ReadString(file, "s", "k"), "one");
        VkbBeginProfileRead(file.c_str());  // nested: still the outer version
        EXPECT_EQ(ReadString(file, "s", "k"), "one");
        VkbEndProfileRead();
        EXPECT_EQ(ReadString(file, "s", "k"), "one");
        EXPECT_EQ(ReadString(dir.Write("unpinned.ini", "[s]\nk=free\n"), "s", "k"), "free");
        VkbEndProfileRead();
        EXPECT_EQ(ReadString(file, "s", "k"), "two");
        VkbBeginProfileRead(file.c_str());
        EXPECT_EQ(ReadString(file, "s", "k"), "two");
        VkbEndProfileRead();
    }
    VkbEndProfileRead();  // an end without a begin changes nothing
    VkbBeginProfileRead(dir.Join("missing.ini").c_str());
    EXPECT_EQ(ReadString(dir.Join("missing.ini"), "s", "k"), "<default>");
    VkbEndProfileRead();
}

// A thread's read scope is let go only at the very end of the thread: a thread_local object
// made before the thread's first scope, and so destroyed after everything made later, may
// still read profiles, pinned or not, from its destructor.
TEST(ProfileRead, AThreadReadsFromItsLastDestructorsAfterAScope) {
    TempDir dir;
    const std::string file = dir.Write("late.ini", "[s]\nk=late\n");
    struct LateReader {
        std::string file;
        std::string* seen;
        ~LateReader() {
            if (seen != nullptr) {
                *seen = ReadString(file, "s", "k");
                VkbBeginProfileRead(file.c_str());
                *seen += ReadString(file, "s", "k");
                VkbEndProfileRead();
            }
        }
    };
    std::string seen;
    std::thread([&] {
        thread_local LateReader reader;
        reader.file = file;
        reader.seen = &seen;
        VkbBeginProfileRead(file.c_str());
        EXPECT_EQ(ReadString(file, "s", "k"), "late");
        VkbEndProfileRead();
    }).join();
    EXPECT_EQ(seen, "latelate");
}

}  // namespace

// Profile files that a hostile or careless neighbour puts in the way: a FIFO or a link
// swapped in between the check and the open, a link planted in a directory that everyone may
// write, names and paths at the file system's limits, a directory where a file was expected,
// and CR LF files whose last line ends in a bare CR.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_calls_override.h"
#include "support/profile_read.h"
#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

// The file put in the profile's place at the first open of a name ending in `name`.
struct Swap {
    std::string name;
    std::string replacement;  // renamed over the profile
    std::string profile;
    bool done = false;
};
Swap* PendingSwap = nullptr;

int OpenAfterSwap(int directory, const char* path, int flags, mode_t mode) {
    Swap* swap = PendingSwap;
    std::string opened = path;
    if (swap != nullptr && !swap->done && opened.size() >= swap->name.size() &&
        opened.compare(opened.size() - swap->name.size(), std::string::npos, swap->name) == 0) {
        swap->done = true;
        rename(swap->replacement.c_str(), swap->profile.c_str());
    }
    return vkbplatform::FileCallsOriginal().openat(directory, path, flags, mode);
}

// Runs call on a thread of its own and waits for it a bounded time; if it is still blocked
// then, opening the FIFO for writing (and reading) lets it go, and the test fails.
template <typename Call>
auto WithinBound(const std::string& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the FIFO";
        int unblock = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        result.wait();
        close(unblock);
    }
    return result.get();
}

// Between the check that found a regular file and the open, the profile becomes a FIFO (a
// plain open would wait for a writer for ever) or a link to another file (which must not be
// read in its place): the read gives the default, the write fails, and neither blocks.
TEST(ProfileHostileFiles, WhatIsSwappedInAfterTheCheckIsNotRead) {
    TempDir dir;
    const std::string file = dir.Join("swapped.ini");
    const std::string secret = dir.Write("secret.ini", "[s]\nk=secret\n");
    FileCallsOverride override;
    override.Calls().openat = OpenAfterSwap;
    struct Case {
        const char* what;
        bool fifo;
    };
    for (const Case& c : {Case{"FIFO", true}, Case{"link", false}}) {
        SCOPED_TRACE(c.what);
        const std::string replacement = dir.Join("replacement");
        auto prepare = [&] {
            WriteFileBytes(file, "[s]\nk=plain\n");
            if (c.fifo) {
                ASSERT_EQ(mkfifo(replacement.c_str(), 0600), 0);
            } else {
                ASSERT_EQ(symlink(secret.c_str(), replacement.c_str()), 0);
            }
        };
        prepare();
        Swap swap{"swapped.ini", replacement, file};
        PendingSwap = &swap;
        EXPECT_EQ(WithinBound(file, [&] { return ReadProfileValue(file, "s", "k"); }), "<default>");
        EXPECT_TRUE(swap.done);

        unlink(file.c_str());
        prepare();
        swap = Swap{"swapped.ini", replacement, file};
        EXPECT_FALSE(WithinBound(
            file, [&] { return WritePrivateProfileStringA("s", "k", "new", file.c_str()) != 0; }));
        EXPECT_TRUE(swap.done);
        EXPECT_EQ(ReadFileBytes(secret), "[s]\nk=secret\n");
        PendingSwap = nullptr;
        unlink(file.c_str());
    }
    // The lock was given back: a write of a plain file goes through.
    override.Calls().openat = vkbplatform::FileCallsOriginal().openat;
    WriteFileBytes(file, "[s]\nk=plain\n");
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", file.c_str()));
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "new");
}

// Runs call on a thread of its own whose effective user is user. The raw system call
// changes the ids of the calling thread only (the C library's setresuid changes those of
// every thread of the process); they end with the thread.
template <typename Call>
bool AsUser(uid_t user, Call call) {
    bool result = false;
    std::thread([&] {
        if (syscall(SYS_setresuid, -1, user, -1) != 0) {
            ADD_FAILURE() << "cannot become user " << user << ": " << strerror(errno);
            return;
        }
        result = call();
    }).join();
    return result;
}

// Every file under root with its bytes (a link: where it leads), to show that a write
// changed nothing.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        tree[path] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(path).string()
                     : entry.is_regular_file() ? ReadFileBytes(path)
                                               : "";
    }
    return tree;
}

// A symbolic link in a sticky directory that everyone may write (as /tmp) is followed by a
// write only when the writer or the directory's owner owns it, as the system follows the
// last link of a path it opens: otherwise the user who planted it could lead a privileged
// writer to replace any file. A refused write fails and changes no file, also for a link
// to a file that does not exist yet, and every link of a chain is held to the rule. Making
// links of other users and writing as them needs a privileged test.
TEST(ProfileHostileFiles, ALinkOfAnotherUserInASharedDirectoryIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a privileged user can give a link to another user and write as one";
    }
    constexpr uid_t kRoot = 0;
    constexpr uid_t kPlanter = 65534;
    constexpr uid_t kOther = 65533;
    struct Case {
        const char* what;
        mode_t shared;      // the mode of the directory that holds the link
        uid_t sharedOwner;  // and its owner
        uid_t linkOwner;
        uid_t writer;
        bool chain;     // the writer's own link beside it leads to the link
        bool dangling;  // the file does not exist yet
        bool followed;
    };
    const Case cases[] = {
        {"another user's link", 01777, kRoot, kPlanter, kRoot, false, false, false},
        {"another user's link to no file", 01777, kRoot, kPlanter, kRoot, false, true, false},
        {"another user's link after one of the writer's", 01777, kRoot, kPlanter, kRoot, true,
         false, false},
        {"a third user's link", 01777, kRoot, kOther, kPlanter, false, false, false},
        {"the writer's own link", 01777, kRoot, kRoot, kRoot, false, false, true},
        {"the writer's own link, unprivileged", 01777, kRoot, kPlanter, kPlanter, false, false,
         true},
        {"the directory owner's link", 01777, kPlanter, kPlanter, kRoot, false, false, true},
        {"the directory owner's link after one of the writer's", 01777, kPlanter, kPlanter, kRoot,
         true, false, true},
        {"a directory that is not sticky", 0777, kRoot, kPlanter, kRoot, false, false, true},
        {"a sticky directory that not everyone may write", 01775, kRoot, kPlanter, kRoot, false,
         false, true},
    };
    struct Write {
        const char* what;
        bool (*call)(const char* file);
        const char* after;  // the file's text after the write
    };
    const Write writes[] = {
        {"value",
         [](const char* file) { return WritePrivateProfileStringA("s", "k", "new", file) != 0; },
         "[s]\nk=new\n"},
        {"key deleted",
         [](const char* file) { return WritePrivateProfileStringA("s", "k", nullptr, file) != 0; },
         "[s]\n"},
        {"block",
         [](const char* file) {
             char block[2] = {1, 2};
             return WritePrivateProfileStructA("s", "k", block, sizeof(block), file) != 0;
         },
         "[s]\nk=010203\n"},
    };
    const std::string original = "[s]\nk=old\n";
    for (const Case& c : cases) {
        for (const Write& write : writes) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << write.what);
            TempDir dir;
            ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
            // The file lies where every user may write it, so that only the link decides.
            const std::string files = dir.Join("files");
            ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
            ASSERT_EQ(chmod(files.c_str(), 0777), 0);
            const std::string target = files + "/target.ini";
            if (!c.dangling) {
                WriteFileBytes(target, original);
                ASSERT_EQ(chmod(target.c_str(), 0666), 0);
            }
            const std::string shared = dir.Join("shared");
            ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
            ASSERT_EQ(chmod(shared.c_str(), c.shared), 0);
            ASSERT_EQ(chown(shared.c_str(), c.sharedOwner, c.sharedOwner), 0);
            const std::string link = shared + "/printer.ini";
            const std::string last = c.chain ? shared + "/next.ini" : link;
            ASSERT_EQ(symlink(target.c_str(), last.c_str()), 0);
            ASSERT_EQ(lchown(last.c_str(), c.linkOwner, c.linkOwner), 0);
            if (c.chain) {
                ASSERT_EQ(symlink(last.c_str(), link.c_str()), 0);
                ASSERT_EQ(lchown(link.c_str(), c.writer, c.writer), 0);
            }
            const auto before = Tree(dir.Path());

            const bool written = AsUser(c.writer, [&] { return write.call(link.c_str()); });
            EXPECT_EQ(written, c.followed);
            if (c.followed) {
                EXPECT_EQ(ReadFileBytes(target), write.after);
                struct stat status;
                EXPECT_TRUE(lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
            } else {
                EXPECT_EQ(Tree(dir.Path()), before);
            }
        }
    }
}

// Every name that can be read can be written, up to the file system's 255 bytes, and so can
// a path just short of the path limit: the lock and the temporary keep within both.
TEST(ProfileHostileFiles, NamesAndPathsAtTheLimitsCanBeWritten) {
    TempDir dir;
    for (size_t length : {size_t{200}, size_t{242}, size_t{250}, size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".ini";
        const std::string file = dir.Join(name);
        WriteFileBytes(file, "[s]\nk=1\n");
        ASSERT_EQ(ReadProfileValue(file, "s", "k"), "1");
        EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", file.c_str()));
        EXPECT_TRUE(WritePrivateProfileStringA("s", "j", "3", file.c_str()));
        EXPECT_EQ(ReadProfileValue(file, "s", "k"), "2");
        EXPECT_EQ(ReadProfileValue(file, "s", "j"), "3");
        // The file and its lock, nothing else.
        std::vector<std::string> names = DirectoryNames(dir.Path());
        EXPECT_EQ(names.size(), 2u);
        for (const std::string& other : names) {
            if (other != name) {
                std::filesystem::remove(dir.Join(other));
            }
        }
        std::filesystem::remove(file);
    }

    // Directories nested until the profile's path is one byte short of the limit.
    std::string directory = dir.Path();
    const std::string name = "deep.ini";
    while (directory.size() + 1 + 200 + 1 + name.size() < PATH_MAX - 1) {
        directory.append("/").append(200, 'd');
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0) << strerror(errno);
    }
    const size_t last = PATH_MAX - 1 - directory.size() - 1 - name.size() - 1;
    directory.append("/").append(last, 'e');
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0) << strerror(errno);
    const std::string file = directory + "/" + name;
    ASSERT_EQ(file.size(), static_cast<size_t>(PATH_MAX - 1));
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "deep", file.c_str()));
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "deep");
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "deeper", file.c_str()));
    EXPECT_EQ(ReadProfileValue(file, "s", "k"), "deeper");
}

// The read-only attribute belongs to regular files: a directory's mode stays as it is, and
// a FIFO's attributes cannot be set.
TEST(ProfileHostileFiles, AttributesChangeOnRegularFilesOnly) {
    TempDir dir;
    const std::string directory = dir.Join("settings");
    ASSERT_EQ(mkdir(directory.c_str(), 0555), 0);
    ASSERT_EQ(GetFileAttributesA(directory.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(SetFileAttributesA(directory.c_str(), FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(FileMode(directory), 0555u);
    const std::string fifo = dir.Join("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0444), 0);
    EXPECT_FALSE(SetFileAttributesA(fifo.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FileMode(fifo), 0444u);
    chmod(directory.c_str(), 0700);
}

// Every key of a profile text, by section and key name, as the reads give them.
std::map<std::pair<std::string, std::string>, std::string> AllValues(const std::string& file) {
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::string sections(4096, '\0');
    DWORD count =
        GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), 4096, file.c_str());
    for (size_t at = 0; at < count; at += strlen(sections.c_str() + at) + 1) {
        std::string section = sections.c_str() + at;
        std::string keys(4096, '\0');
        DWORD keyCount =
            GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), 4096, file.c_str());
        for (size_t key = 0; key < keyCount; key += strlen(keys.c_str() + key) + 1) {
            std::string name = keys.c_str() + key;
            values[{section, name}] = ReadProfileValue(file, section.c_str(), name.c_str());
        }
    }
    return values;
}

// Whatever ends the lines (LF, CR LF, a bare CR at the very end, a last line with none), a
// write changes the value of the key it concerns and of no other.
TEST(ProfileHostileFiles, AWriteNeverChangesAnotherKeysValue) {
    TempDir dir;
    const std::string file = dir.Join("ends.ini");
    const char* texts[] = {
        "[s]\r\nk=1\r",
        "[s]\r\nk=1\r\r",
        "[s]\nk=1\r",
        "[s]\r\nk=1",
        "[s]\r\nk=1\r\n[t]\r\nm=2\r",
        "[s]\r\n[t]\r\nm=2\r",
        "[s]\r",
        "; note\r",
        "[s]\r\nk= 1 \r",
        "[s]\nk=\"1\"\r",
    };
    struct Write {
        const char* section;
        const char* key;
        const char* text;
    };
    auto NamesOfWrite = [](const std::pair<std::string, std::string>& name, const Write& write) {
        return strcasecmp(name.first.c_str(), write.section) == 0 &&
               (write.key == nullptr || strcasecmp(name.second.c_str(), write.key) == 0);
    };
    const Write writes[] = {
        {"s", "j", "2"}, {"t", "n", "3"},     {"new", "x", "4"},
        {"s", "k", "5"}, {"s", "k", nullptr}, {"t", nullptr, nullptr},
    };
    for (const char* text : texts) {
        for (const Write& write : writes) {
            SCOPED_TRACE(testing::Message()
                         << "file " << testing::PrintToString(std::string(text)) << ", write "
                         << write.section << "/" << (write.key ? write.key : "(section)"));
            WriteFileBytes(file, text);
            auto before = AllValues(file);
            ASSERT_TRUE(
                WritePrivateProfileStringA(write.section, write.key, write.text, file.c_str()));
            auto after = AllValues(file);
            for (const auto& [name, value] : before) {
                const bool concerned = NamesOfWrite(name, write);
                if (!concerned) {
                    EXPECT_EQ(after[name], value) << name.first << "/" << name.second;
                }
            }
            if (write.key != nullptr && write.text != nullptr) {
                EXPECT_EQ(ReadProfileValue(file, write.section, write.key), write.text);
            }
        }
    }
}

}  // namespace

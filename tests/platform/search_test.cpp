// The stand-in's directory search: which names a pattern matches, in the directory's own
// order, the find data of each match, and the handles.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

// Every name the search reports, in its order; closes the search.
std::vector<std::string> SearchAll(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    // A failed search and one without matches both give an empty list.
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileA has already filled data with the first match, so the name is taken before
    // asking for the next. The limit of 100 names makes a search that never ends fail its
    // comparison instead of hanging.
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(search, &data) && names.size() < 100);
    EXPECT_TRUE(FindClose(search));
    return names;
}

// The directory's entries in readdir's order, kept only where `keep` has them.
std::vector<std::string> DirectoryOrder(const std::string& path,
                                        const std::set<std::string>& keep) {
    std::vector<std::string> names;
    DIR* stream = opendir(path.c_str());
    // The stream is tested on each round, so a directory that cannot be opened gives an empty
    // list.
    while (struct dirent* entry = stream != nullptr ? readdir(stream) : nullptr) {
        if (keep.count(entry->d_name) != 0) {
            names.push_back(entry->d_name);
        }
    }
    if (stream != nullptr) {
        closedir(stream);
    }
    return names;
}

// The set says which names match, not their order; DirectoryOrder supplies that.
struct PatternCase {
    const char* pattern;
    std::set<std::string> matches;
};

TEST(DirectorySearch, PatternsMatchWholeNamesWithoutRegardToCaseInDirectoryOrder) {
    TempDir dir;
    // Several names miss "*.sts" narrowly: "sts" lacks the dot, while "a.stsx" and "a.sts.bak" go
    // on after it.
    const std::vector<std::string> names = {"a.sts", "B.STS", "x.y.sts",   ".sts", "a.stsx",
                                            "a.st",  "sts",   "a.sts.bak", "c.dev"};
    for (const std::string& name : names) {
        dir.Write(name, "x");
    }
    // A star may stand for nothing, so "*.sts" takes ".sts"; a question mark needs exactly one
    // character, so "?.sts" takes neither ".sts" nor "x.y.sts". In "*s*x" the stars cover "a." and
    // "ts" of "a.stsx".
    const PatternCase cases[] = {
        {"*.sts", {"a.sts", "B.STS", "x.y.sts", ".sts"}},
        {"*.STS", {"a.sts", "B.STS", "x.y.sts", ".sts"}},
        {"?.sts", {"a.sts", "B.STS"}},
        {"a*", {"a.sts", "a.stsx", "a.st", "a.sts.bak"}},
        {"*s*x", {"a.stsx"}},
        {"b.sts", {"B.STS"}},
        {"*", {names.begin(), names.end()}},
        {"*.ndh", {}},
    };
    for (const PatternCase& each : cases) {
        std::set<std::string> expected = each.matches;
        // The lone star also reports the directory's own two entries, which readdir lists as well.
        if (std::string(each.pattern) == "*") {
            expected.insert({".", ".."});
        }
        EXPECT_EQ(SearchAll(dir.Join(each.pattern)), DirectoryOrder(dir.Path(), expected))
            << each.pattern;
    }
}

// A FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between that and 1970. For
// 981173106 the sum is 12625646706 seconds, or 126256467060000000 ticks, split into a low and a
// high 32-bit half.
FILETIME FileTimeOf(long long unixSeconds) {
    unsigned long long ticks =
        (static_cast<unsigned long long>(unixSeconds) + 11644473600ULL) * 10000000ULL;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

TEST(DirectorySearch, FindDataDescribesTheMatch) {
    TempDir dir;
    // 70000 does not fit in 16 bits, so a size cut to 65535 or less would show.
    std::string file = dir.Write("data.bin", std::string(70000, 'z'));
    std::string readOnly = dir.Write("locked.bin", "x");
    std::filesystem::create_directory(dir.Join("sub.bin"));
    chmod(readOnly.c_str(), 0444);
    // 2001-02-03 04:05:06 UTC
    const struct timespec times[2] = {{981173106, 0}, {981173106, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    struct Case {
        const char* name;
        DWORD attributes;
        DWORD sizeLow;
    } cases[] = {
        {"data.bin", FILE_ATTRIBUTE_NORMAL, 70000},
        {"locked.bin", FILE_ATTRIBUTE_READONLY, 1},
        {"sub.bin", FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const Case& each : cases) {
        WIN32_FIND_DATAA data;
        // Filled with a pattern so that a field the search leaves unwritten fails its check
        // instead of passing as zero.
        memset(&data, 0x5A, sizeof(data));
        HANDLE search = FindFirstFileA(dir.Join(each.name).c_str(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << each.name;
        EXPECT_STREQ(data.cFileName, each.name);
        EXPECT_EQ(data.dwFileAttributes, each.attributes) << each.name;
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_EQ(data.nFileSizeLow, each.sizeLow) << each.name;
        EXPECT_EQ(data.cAlternateFileName[0], '\0');
        if (std::string(each.name) == "data.bin") {
            FILETIME expected = FileTimeOf(981173106);
            EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
            EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
            // Only the high half is compared, which steps about every 429 seconds. The creation
            // time cannot be set through utimensat, so it is only required to be present.
            EXPECT_EQ(data.ftLastAccessTime.dwHighDateTime, expected.dwHighDateTime);
            EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
        }
        // A name without wildcards matches once, so the search ends after it.
        EXPECT_FALSE(FindNextFileA(search, &data));
        EXPECT_TRUE(FindClose(search));
    }
}

TEST(DirectorySearch, HandlesAre32BitAndNeverNameALaterSearch) {
    TempDir dir;
    dir.Write("one.dev", "x");
    WIN32_FIND_DATAA data;
    HANDLE first = FindFirstFileA(dir.Join("*.dev").c_str(), &data);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // The range checked is that of a positive 32-bit integer, so a handle survives being stored in
    // one.
    auto value = reinterpret_cast<UINT_PTR>(first);
    EXPECT_GE(value, 1u);
    EXPECT_LE(value, 0x7FFFFFFFu);
    EXPECT_TRUE(FindClose(first));
    EXPECT_FALSE(FindClose(first)) << "closed twice";
    EXPECT_FALSE(FindNextFileA(first, &data)) << "a closed search went on";

    // Opened after the first was closed, when a reused handle value would show up. The old handle
    // must fail to close it, and the last close proves that it stayed open.
    HANDLE second = FindFirstFileA(dir.Join("*.dev").c_str(), &data);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(second, first);
    EXPECT_FALSE(FindClose(first)) << "an old handle closed a new search";
    EXPECT_TRUE(FindClose(second));

    for (HANDLE unknown : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr),
                           reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x7FFFFFFF))}) {
        EXPECT_FALSE(FindClose(unknown));
        EXPECT_FALSE(FindNextFileA(unknown, &data));
    }
}

TEST(DirectorySearch, NothingToSearchGivesTheInvalidHandle) {
    TempDir dir;
    WIN32_FIND_DATAA data;
    // An empty directory, a missing one, and a path that ends without a name to match.
    for (const std::string& pattern :
         {dir.Join("*.dev"), dir.Join("missing/*.dev"), dir.Path() + "/"}) {
        EXPECT_EQ(FindFirstFileA(pattern.c_str(), &data), INVALID_HANDLE_VALUE) << pattern;
    }
    EXPECT_EQ(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
    // With a match present, the missing find data is the only reason left to fail.
    dir.Write("one.dev", "x");
    EXPECT_EQ(FindFirstFileA(dir.Join("*.dev").c_str(), nullptr), INVALID_HANDLE_VALUE);
}

}  // namespace

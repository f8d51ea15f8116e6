// The search for plug-in modules by kind, on real directories with real module files.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// Drives the plug-in search over temporary directories filled with copies of a real module, and
// over the library's own directory. One record carries a whole search: the first call takes the
// kind from it and sets it to zero, so that the next call with the same record continues instead
// of starting again. A match puts its full path and find data into the record, and the close ends
// the search through the handle kept there. Tests start from a record with its bytes filled, which
// makes written and untouched fields distinguishable.
struct KindCase {
    DWORD kind;
    const char* extension;
};

// The numbers are sparse, which gives the test of absent kinds its values: 2, 16 and 998 lie in
// gaps, 1000 just past the last.
constexpr KindCase kKinds[] = {
    {1, "dev"},  {11, "sts"},  {12, "job"},  {13, "ifo"},  {14, "net"},
    {15, "ext"}, {100, "nch"}, {200, "oim"}, {300, "ndh"}, {20, "wdp"},
    {21, "wnp"}, {400, "dif"}, {500, "fsc"}, {600, "dfp"}, {999, "vdp"},
};

// A record as a client leaves it between searches: every byte set, so that a field the
// call should not touch shows it.
SrvcPlugIn FilledRecord(DWORD kind) {
    SrvcPlugIn record;
    memset(&record, 0x5A, sizeof(record));
    // Keeps the path a terminated string, so it can be read as one even if no call has written it.
    record.path[sizeof(record.path) - 1] = '\0';
    record.kind = kind;
    return record;
}

std::string LibraryDirectory() {
    // Resolves symbolic links; the tests do the same to the directories they compare with this
    // one.
    return std::filesystem::canonical(VKB_CORE_LIBRARY).parent_path().string();
}

TEST(FindPlugIn, EveryKindFindsOnlyFilesWithItsExtension) {
    TempDir dir;
    // The files are all in place before the first search, so each search has to pick its one match
    // from among the other kinds.
    for (const KindCase& each : kKinds) {
        dir.Copy(VKB_TEST_PLUGIN, std::string("plugin.") + each.extension);
    }
    for (const KindCase& each : kKinds) {
        SrvcPlugIn record = FilledRecord(each.kind);
        ASSERT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_OK) << each.kind;
        EXPECT_EQ(record.kind, 0u);
        EXPECT_EQ(std::string(record.path), dir.Join(std::string("plugin.") + each.extension));
        EXPECT_STREQ(record.findData.cFileName, (std::string("plugin.") + each.extension).c_str());
        EXPECT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_FAILED)
            << "kind " << each.kind << " matched a second file";
        // Reaching the end does not close the search: the handle is still open here, and the close
        // succeeds.
        EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0);
    }
}

TEST(FindPlugIn, AbsentKindFailsAndLeavesTheRecordAlone) {
    TempDir dir;
    dir.Copy(VKB_TEST_PLUGIN, "plugin.dev");
    for (DWORD kind : {2u, 16u, 998u, 1000u, 0xFFFFFFFFu}) {
        SrvcPlugIn record = FilledRecord(kind);
        SrvcPlugIn before = record;
        EXPECT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_FAILED) << kind;
        EXPECT_EQ(record.kind, 0u);
        // Zeroing the kind is the one change expected of the call, so with it applied to the copy
        // the records must match byte for byte, the old findHandle included.
        before.kind = 0;
        EXPECT_EQ(memcmp(&record, &before, sizeof(record)), 0) << "kind " << kind;
    }
}

TEST(FindPlugIn, DirectoryWithoutMatchesLeavesThePatternAndNoHandle) {
    TempDir dir;
    dir.Copy(VKB_TEST_PLUGIN, "plugin.dev");
    SrvcPlugIn record = FilledRecord(SRVC_PLUGIN_STS);
    EXPECT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_FAILED);
    EXPECT_EQ(record.findHandle, -1);
    EXPECT_EQ(std::string(record.path), dir.Join("*.sts"));
    // The kind is zero by now and there is no handle to continue with, so the second call fails
    // too.
    EXPECT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_FAILED);
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), -1);
}

TEST(FindPlugIn, ContinuesThroughEveryMatchAndKeepsTheLastAtTheEnd) {
    TempDir dir;
    // The mixed cases show that the extension is matched without regard to case. A set is compared
    // because a directory lists its files in no fixed order.
    const std::set<std::string> matches = {"a.sts", "B.STS", "c.Sts"};
    for (const std::string& name : matches) {
        dir.Copy(VKB_TEST_PLUGIN, name);
    }
    // Near misses: an extension too long, one too short, a name without a dot, the extension in
    // the middle, and another kind.
    for (const char* decoy : {"d.stsx", "e.st", "sts", "f.sts.bak", "g.dev"}) {
        dir.Write(decoy, "not a plug-in");
    }
    SrvcPlugIn record = FilledRecord(SRVC_PLUGIN_STS);
    std::set<std::string> found;
    std::string last;
    while (AuSrvcFindPlugInEx(&record, dir.Path().c_str()) == SRVC_OK) {
        ASSERT_LT(found.size(), 10u) << "the search does not end";
        // The file name lies at offset 316 of the record, as clients read it.
        const char* nameField = reinterpret_cast<const char*>(&record) + 316;
        EXPECT_EQ(std::string(record.path), dir.Join(nameField));
        found.insert(nameField);
        last = record.path;
    }
    EXPECT_EQ(found, matches);
    // The call that ends a search leaves the last match in the path, unlike a failed start, which
    // leaves the pattern there.
    EXPECT_EQ(std::string(record.path), last);
    EXPECT_EQ(record.kind, 0u);
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0);
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), -1) << "a closed search was closed again";
}

TEST(FindPlugIn, WithoutADirectorySearchesTheLibrarysOwn) {
    // The test build leaves vkbtestplugin.vdp beside the library.
    SrvcPlugIn record = FilledRecord(SRVC_PLUGIN_VDP);
    std::set<std::string> found;
    for (SrvcResult result = AuSrvcFindPlugIn(&record); result == SRVC_OK;
         result = AuSrvcFindPlugIn(&record)) {
        std::filesystem::path match(record.path);
        EXPECT_EQ(std::filesystem::canonical(match.parent_path()).string(), LibraryDirectory());
        found.insert(match.filename().string());
    }
    // Looks for this one file rather than comparing the whole set, as the build may leave other
    // .vdp files in that directory.
    EXPECT_EQ(found.count("vkbtestplugin.vdp"), 1u);
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0);

    // No .fsc file lies there: the failed start shows the pattern it searched.
    record = FilledRecord(SRVC_PLUGIN_FSC);
    EXPECT_EQ(AuSrvcFindPlugIn(&record), SRVC_FAILED);
    std::filesystem::path pattern(record.path);
    EXPECT_EQ(pattern.filename().string(), "*.fsc");
    EXPECT_EQ(std::filesystem::canonical(pattern.parent_path()).string(), LibraryDirectory());
}

TEST(FindPlugIn, PathsThatDoNotFitFailWithoutCutting) {
    SrvcPlugIn record = FilledRecord(SRVC_PLUGIN_STS);
    SrvcPlugIn before = record;
    // 259 characters fit the directory field, but not with "/*.sts" after them.
    for (size_t length : {254u, 259u, 300u}) {
        std::string directory(length, 'd');
        record = FilledRecord(SRVC_PLUGIN_STS);
        // Plays the handle of an earlier search, which the failed start has to replace with -1.
        record.findHandle = 7;
        EXPECT_EQ(AuSrvcFindPlugInEx(&record, directory.c_str()), SRVC_FAILED) << length;
        EXPECT_EQ(record.findHandle, -1) << "a later close would reach an old handle";
        EXPECT_EQ(memcmp(record.path, before.path, sizeof(record.path)), 0) << length;
    }

    // A real directory whose pattern fits but whose match's full path does not.
    TempDir dir;
    std::string deep = dir.Path();
    // Each round adds 7 characters, so a path that starts below 240 ends between 240 and 246, and
    // its pattern, 6 longer, still fits.
    while (deep.size() < 240) {
        deep += VKB_PATH_SEPARATOR + std::string("nested");
        std::filesystem::create_directory(deep);
    }
    // Whatever the depth, the full path comes to 264 characters: for a directory of 243, 16 times
    // "n" and ".sts" make 20, and 243 + 1 + 20 = 264.
    std::string longName = std::string(259 - deep.size(), 'n') + ".sts";
    std::filesystem::copy_file(VKB_TEST_PLUGIN, deep + VKB_PATH_SEPARATOR + longName);
    record = FilledRecord(SRVC_PLUGIN_STS);
    EXPECT_EQ(AuSrvcFindPlugInEx(&record, deep.c_str()), SRVC_FAILED);
    // The file was found, as its name in findData shows, but its path was not stored, so the
    // pattern remains.
    EXPECT_EQ(std::string(record.path), deep + VKB_PATH_SEPARATOR + "*.sts");
    EXPECT_STREQ(record.findData.cFileName, longName.c_str());
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0) << "the search stays open for its close";
}

TEST(FindPlugIn, NullRecordFails) {
    EXPECT_EQ(AuSrvcFindPlugIn(nullptr), SRVC_FAILED);
    EXPECT_EQ(AuSrvcFindPlugInEx(nullptr, "/tmp"), SRVC_FAILED);
    EXPECT_EQ(AuSrvcFindPlugInClose(nullptr), -1);
    EXPECT_EQ(AuSrvcLoadPlugIn(nullptr, 0, nullptr, nullptr), SRVC_FAILED);
}

TEST(FindPlugIn, SearchesOnSeveralThreadsInOneDirectory) {
    TempDir dir;
    for (const char* name : {"a.job", "b.job", "c.job", "d.job"}) {
        dir.Copy(VKB_TEST_PLUGIN, name);
    }
    std::vector<std::thread> threads;
    // Sized before the threads start, because each one keeps a reference to its own element;
    // growing the vector would leave those dangling.
    std::vector<int> counts(4, 0);
    for (int& count : counts) {
        threads.emplace_back([&dir, &count] {
            for (int round = 0; round < 50; ++round) {
                SrvcPlugIn record = FilledRecord(SRVC_PLUGIN_JOB);
                while (AuSrvcFindPlugInEx(&record, dir.Path().c_str()) == SRVC_OK) {
                    if (std::filesystem::path(record.path).parent_path() == dir.Path()) {
                        ++count;
                    }
                }
                AuSrvcFindPlugInClose(&record);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : counts) {
        // 50 rounds over 4 files give 200 matches per thread; a file missed or reported twice in a
        // round changes the sum.
        EXPECT_EQ(count, 50 * 4);
    }
}

}  // namespace

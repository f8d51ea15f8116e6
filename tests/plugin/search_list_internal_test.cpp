// The list of open searches behind SrvcPlugIn's 32-bit findHandle: the platform's handle
// enters it at a search's start and leaves it at the record's close. The handles of the
// first tests are values made up for the list (the list only stores them), among them
// handles above 4 GiB such as a 64-bit platform may give; the last ones run real searches
// through the exports.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "plugin/search_list.h"
#include "support/temp_dir.h"

namespace {

HANDLE MadeUpHandle(unsigned long long value) {
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value));
}

// Every search still listed taken off, without reaching the platform.
void TakeAll(SrvcSearchList& list, const std::vector<int32_t>& values) {
    for (int32_t value : values) {
        list.Take(value);
    }
    EXPECT_EQ(list.Size(), 0u);
}

struct ListCase {
    unsigned long long handle;
    int32_t value;  // the record's value: the handle's own, or the list's next own value
};

TEST(SearchList, HandlesThatDoNotFitThirtyTwoBitsAreKeptWholeUnderValuesOfTheListsOwn) {
    if (sizeof(HANDLE) < 8) {
        GTEST_SKIP() << "handles are 32-bit here";
    }
    const ListCase cases[] = {
        {0x1230, 0x1230},     // fits: the handle's own value, as on 32-bit
        {0x100001230ull, 1},  // above 4 GiB, the same low half: a value of ours
        {0x200001230ull, 2},  // and another
        {0xFFFFFFFF80001230ull, static_cast<int32_t>(0x80001230u)},  // fits, sign-extended
        {0x80001230ull, 3},          // above 2 GiB: its low half would come back negative
        {0xFFFFFFFFull, 4},          // its low half is the field's "none"
        {0x3, 5},                    // fits, but 3 is held already
        {0x7FFFFFFF00000000ull, 6},  // its low half is 0
    };
    SrvcSearchList list;
    std::vector<int32_t> values;
    for (const ListCase& each : cases) {
        std::optional<int32_t> value = list.List(MadeUpHandle(each.handle));
        ASSERT_TRUE(value.has_value()) << std::hex << each.handle;
        EXPECT_EQ(*value, each.value) << std::hex << each.handle;
        values.push_back(*value);
    }
    for (const ListCase& each : cases) {
        EXPECT_EQ(list.Find(each.value), MadeUpHandle(each.handle)) << std::hex << each.handle;
    }
    EXPECT_EQ(list.Find(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(list.Find(-1), INVALID_HANDLE_VALUE);
    EXPECT_EQ(list.Find(7), INVALID_HANDLE_VALUE);
    EXPECT_EQ(list.Size(), std::size(cases));
    TakeAll(list, values);
}

TEST(SearchList, ATakenSearchNamesNothingAndItsValueIsFreeAgain) {
    SrvcSearchList list;
    const int32_t first = *list.List(MadeUpHandle(0x40));
    EXPECT_EQ(list.Take(first), MadeUpHandle(0x40));
    EXPECT_EQ(list.Find(first), INVALID_HANDLE_VALUE);
    EXPECT_EQ(list.Take(first), INVALID_HANDLE_VALUE) << "a search was taken twice";
    EXPECT_EQ(*list.List(MadeUpHandle(0x40)), first) << "the platform reused the handle";
    TakeAll(list, {first});
}

// What a search whose handle did not fit goes through: its record holds a value of the
// list's own, and the continuation and the close reach the platform's whole handle. The
// platform here gives handles that fit, so the test lists a real search's handle a second
// time, which gives it a value of the list's own, and moves the record to that value.
TEST(SearchList, ARecordHoldingAValueOfTheListsOwnContinuesAndClosesItsSearch) {
    TempDir dir;
    dir.Copy(VKB_EMPTY_MODULE, "a.sts");
    dir.Copy(VKB_EMPTY_MODULE, "b.sts");
    const size_t listed = PlugInSearches.Size();
    SrvcPlugIn record;
    memset(&record, 0, sizeof(record));
    record.kind = SRVC_PLUGIN_STS;
    ASSERT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_OK);
    const std::string first = record.findData.cFileName;
    HANDLE search = PlugInSearches.Find(record.findHandle);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(search), static_cast<INT_PTR>(record.findHandle))
        << "a handle that fits is its record's value";

    const std::optional<int32_t> own = PlugInSearches.List(search);
    ASSERT_TRUE(own.has_value());
    ASSERT_NE(*own, record.findHandle);
    EXPECT_EQ(PlugInSearches.Take(record.findHandle), search);
    record.findHandle = *own;

    ASSERT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_OK);
    EXPECT_NE(std::string(record.findData.cFileName), first);
    EXPECT_EQ(AuSrvcFindPlugInEx(&record, dir.Path().c_str()), SRVC_FAILED);
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0);
    EXPECT_EQ(record.findHandle, -1);
    EXPECT_EQ(PlugInSearches.Find(*own), INVALID_HANDLE_VALUE);
    EXPECT_EQ(PlugInSearches.Size(), listed);
}

// Every way a search can end leaves nothing listed: closed after its matches, a start that
// matched nothing, an unknown kind, a start whose match does not fit the path (closed after
// the failed call, as clients do), and a close of a value never given out.
TEST(SearchList, NoSearchStaysListedOnceItsRecordIsClosed) {
    TempDir dir;
    dir.Copy(VKB_EMPTY_MODULE, "a.job");
    std::string deep = dir.Path();
    while (deep.size() < 240) {
        deep += VKB_PATH_SEPARATOR + std::string("nested");
        std::filesystem::create_directory(deep);
    }
    std::filesystem::copy_file(
        VKB_EMPTY_MODULE, deep + VKB_PATH_SEPARATOR + std::string(259 - deep.size(), 'n') + ".job");
    const size_t listed = PlugInSearches.Size();
    struct Start {
        DWORD kind;
        std::string directory;
    };
    const Start starts[] = {{SRVC_PLUGIN_JOB, dir.Path()},
                            {SRVC_PLUGIN_STS, dir.Path()},
                            {2, dir.Path()},
                            {SRVC_PLUGIN_JOB, deep}};
    for (const Start& start : starts) {
        SrvcPlugIn record;
        memset(&record, 0x5A, sizeof(record));
        record.kind = start.kind;
        while (AuSrvcFindPlugInEx(&record, start.directory.c_str()) == SRVC_OK) {
        }
        AuSrvcFindPlugInClose(&record);
        EXPECT_EQ(PlugInSearches.Size(), listed)
            << "kind " << start.kind << " in " << start.directory;
        EXPECT_EQ(AuSrvcFindPlugInClose(&record), -1);
    }
}

}  // namespace

// Loading plug-in modules into slots, resolving their procedures, and freeing them.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/loaded_module.h"
#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// Whether the loader still holds the module (without loading it).
bool IsLoaded(const std::string& path) {
    return vkbtest::ModuleIsLoaded(path.c_str());
}

// Drops one reference to a loaded module that no slot holds, as its client would have to.
void DropStrayReference(const std::string& path) {
    // Loading a module that is already loaded adds a reference and returns the same handle. The
    // first FreeLibrary takes that one back, the second drops the stray one, so the module must be
    // loaded when this is called.
    HMODULE module = LoadLibraryA(path.c_str());
    FreeLibrary(module);
    FreeLibrary(module);
}

// Gives each test its own copy of the module and frees slots 1 to 255 afterwards; tests that
// expect particular slot numbers depend on starting with empty slots.
class LoadPlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = dir_.Copy(VKB_TEST_PLUGIN, "plugin.dev");
        memset(&record_, 0, sizeof(record_));
        // Copies at most one byte less than the field holds into a zeroed record, so the path
        // stays terminated.
        strncpy(record_.path, module_.c_str(), sizeof(record_.path) - 1);
    }
    void TearDown() override {
        // The slots belong to the library and would outlast the fixture. Freeing an empty one
        // merely fails, so the results are not checked.
        for (DWORD slot = 1; slot <= 255; ++slot) {
            AuSrvcFreePlugIn(slot);
        }
    }

    // Loads the record's module asking for no procedures; returns its slot.
    DWORD Load() {
        // A failure does not stop the test here; the slot is then 0, and callers that compare it
        // fail as well.
        EXPECT_EQ(AuSrvcLoadPlugIn(&record_, 0, nullptr, nullptr), SRVC_OK);
        return record_.slot;
    }

    TempDir dir_;
    std::string module_;
    SrvcPlugIn record_;
};

TEST_F(LoadPlugIn, ResolvesProceduresByNameAndMissingOnesAsNull) {
    LPCSTR names[] = {"TestPlugInOpen", "NoSuchProcedure", "TestPlugInClose", "malloc"};
    FARPROC procs[4];
    // Filled with a non-null pattern, so a null found later must have been written by the call.
    memset(procs, 0x5A, sizeof(procs));
    ASSERT_EQ(AuSrvcLoadPlugIn(&record_, 4, names, procs), SRVC_OK);
    EXPECT_EQ(record_.slot, 1u);
    ASSERT_NE(procs[0], nullptr);
    ASSERT_NE(procs[2], nullptr);
    // The two procedures return different numbers, so entries stored at the wrong index would
    // show.
    EXPECT_EQ(procs[0](), 6101);
    EXPECT_EQ(procs[2](), 6102);
    EXPECT_EQ(procs[1], nullptr);
    EXPECT_EQ(procs[3], nullptr) << "a dependency's symbol is not the module's procedure";
}

TEST_F(LoadPlugIn, CountCountsByItsLow16BitsAndZeroTouchesNeitherArray) {
    LPCSTR names[1] = {reinterpret_cast<LPCSTR>(0x5A5A)};
    FARPROC procs[1] = {reinterpret_cast<FARPROC>(0x5A5A)};
    // These three counts have zero in their low 16 bits, so they ask for no procedures however
    // large they are.
    for (DWORD count : {0u, 0x10000u, 0xFFFF0000u}) {
        ASSERT_EQ(AuSrvcLoadPlugIn(&record_, count, names, procs), SRVC_OK) << count;
        EXPECT_NE(record_.slot, 0u);
        EXPECT_EQ(names[0], reinterpret_cast<LPCSTR>(0x5A5A));
        EXPECT_EQ(procs[0], reinterpret_cast<FARPROC>(0x5A5A)) << count;
    }
    LPCSTR open[] = {"TestPlugInOpen"};
    // 0x10001 has 1 in its low 16 bits, so exactly one name is resolved.
    ASSERT_EQ(AuSrvcLoadPlugIn(&record_, 0x10001u, open, procs), SRVC_OK);
    EXPECT_EQ(procs[0](), 6101);
}

TEST_F(LoadPlugIn, TakesTheLowestFreeSlot) {
    EXPECT_EQ(Load(), 1u);
    EXPECT_EQ(Load(), 2u);
    EXPECT_EQ(Load(), 3u);
    // Slots 2 and 3 stay taken, so the next load fills the gap at 1 and the one after it goes on
    // to 4.
    EXPECT_EQ(AuSrvcFreePlugIn(1), SRVC_OK);
    EXPECT_EQ(Load(), 1u);
    EXPECT_EQ(Load(), 4u);
}

TEST_F(LoadPlugIn, AllSlotsTakenStillLoadsWithSlotZero) {
    for (DWORD slot = 1; slot <= 255; ++slot) {
        ASSERT_EQ(Load(), slot);
    }
    LPCSTR names[] = {"TestPlugInClose"};
    FARPROC procs[1] = {nullptr};
    // Having no slot is not an error: the load succeeds, resolves its procedures and reports slot
    // 0.
    ASSERT_EQ(AuSrvcLoadPlugIn(&record_, 1, names, procs), SRVC_OK);
    EXPECT_EQ(record_.slot, 0u);
    EXPECT_EQ(procs[0](), 6102);

    // Held by no slot, the last load is freed by no export: freeing every slot leaves it.
    for (DWORD slot = 1; slot <= 255; ++slot) {
        EXPECT_EQ(AuSrvcFreePlugIn(slot), SRVC_OK) << slot;
    }
    EXPECT_TRUE(IsLoaded(module_));
    DropStrayReference(module_);
    EXPECT_FALSE(IsLoaded(module_));
}

TEST_F(LoadPlugIn, AModuleThatDoesNotLoadFailsWithSlotZero) {
    std::string notAModule = dir_.Write("text.dev", "not a shared object");
    struct Case {
        std::string path;
    } cases[] = {{notAModule}, {dir_.Join("missing.dev")}, {""}};
    for (const Case& each : cases) {
        // strncpy fills the rest of its length with zeros, so nothing of a longer earlier path
        // remains, and the empty case really clears the field.
        strncpy(record_.path, each.path.c_str(), sizeof(record_.path) - 1);
        // Any value but 0 would do: it shows that the failing call itself resets the slot.
        record_.slot = 77;
        FARPROC procs[1] = {reinterpret_cast<FARPROC>(0x5A5A)};
        LPCSTR names[] = {"TestPlugInOpen"};
        EXPECT_EQ(AuSrvcLoadPlugIn(&record_, 1, names, procs), SRVC_FAILED) << each.path;
        EXPECT_EQ(record_.slot, 0u);
        EXPECT_EQ(procs[0], reinterpret_cast<FARPROC>(0x5A5A));
    }
    strncpy(record_.path, module_.c_str(), sizeof(record_.path) - 1);
    EXPECT_EQ(Load(), 1u) << "the failures took no slot";
}

TEST_F(LoadPlugIn, PathWithoutItsZeroOrMissingArraysFails) {
    SrvcPlugIn unterminated;
    // No byte of the record is zero, so the path does not end within its field.
    memset(&unterminated, 'a', sizeof(unterminated));
    EXPECT_EQ(AuSrvcLoadPlugIn(&unterminated, 0, nullptr, nullptr), SRVC_FAILED);
    EXPECT_EQ(unterminated.slot, 0u);

    FARPROC procs[1];
    LPCSTR names[] = {"TestPlugInOpen"};
    // Null arrays are accepted with a count of 0, as Load passes them; with a count of 1 either
    // one missing fails the call, and the module does not stay loaded.
    EXPECT_EQ(AuSrvcLoadPlugIn(&record_, 1, nullptr, procs), SRVC_FAILED);
    EXPECT_EQ(AuSrvcLoadPlugIn(&record_, 1, names, nullptr), SRVC_FAILED);
    EXPECT_EQ(record_.slot, 0u);
    EXPECT_FALSE(IsLoaded(module_));
}

TEST_F(LoadPlugIn, FreeUnloadsOnceAndRefusesOtherSlots) {
    ASSERT_EQ(Load(), 1u);
    ASSERT_TRUE(IsLoaded(module_));
    // 0 stands for no slot, 2 and 255 are valid but empty, and the last two lie past the highest
    // slot.
    for (DWORD slot : {0u, 2u, 255u, 256u, 0xFFFFFFFFu}) {
        EXPECT_EQ(AuSrvcFreePlugIn(slot), SRVC_FAILED) << slot;
    }
    EXPECT_TRUE(IsLoaded(module_)) << "a refused free freed something";
    EXPECT_EQ(AuSrvcFreePlugIn(1), SRVC_OK);
    EXPECT_FALSE(IsLoaded(module_));
    EXPECT_EQ(AuSrvcFreePlugIn(1), SRVC_FAILED);
}

TEST_F(LoadPlugIn, FoundModuleLoadsFromTheSearchRecord) {
    SrvcPlugIn record;
    memset(&record, 0, sizeof(record));
    record.kind = SRVC_PLUGIN_DEV;
    ASSERT_EQ(AuSrvcFindPlugInEx(&record, dir_.Path().c_str()), SRVC_OK);
    LPCSTR names[] = {"TestPlugInOpen"};
    FARPROC procs[1] = {nullptr};
    EXPECT_EQ(AuSrvcLoadPlugIn(&record, 1, names, procs), SRVC_OK);
    EXPECT_EQ(record.slot, 1u);
    EXPECT_EQ(procs[0](), 6101);
    // The load wrote its slot into the same record but left the search handle usable, so the close
    // still succeeds.
    EXPECT_EQ(AuSrvcFindPlugInClose(&record), 0);
}

TEST_F(LoadPlugIn, TheLastShutdownFreesEverySlot) {
    // Has to come before the loads: the first start-up empties the slots without freeing their
    // modules.
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    std::vector<std::string> modules = {module_, dir_.Copy(VKB_TEST_PLUGIN, "second.dev"),
                                        dir_.Copy(VKB_TEST_PLUGIN, "third.dev")};
    for (size_t index = 0; index < modules.size(); ++index) {
        strncpy(record_.path, modules[index].c_str(), sizeof(record_.path) - 1);
        EXPECT_EQ(Load(), index + 1);
    }
    // A second start-up, with one outstanding, keeps the slots. It also means that two shutdowns
    // are needed, and the modules go with the second.
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    for (const std::string& module : modules) {
        EXPECT_TRUE(IsLoaded(module)) << "freed while a start-up was outstanding";
    }
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    for (const std::string& module : modules) {
        EXPECT_FALSE(IsLoaded(module)) << module;
    }
    for (DWORD slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(AuSrvcFreePlugIn(slot), SRVC_FAILED) << slot;
    }
}

TEST_F(LoadPlugIn, TheFirstStartupDropsEarlierSlotsWithoutFreeing) {
    ASSERT_EQ(Load(), 1u);
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(AuSrvcFreePlugIn(1), SRVC_FAILED) << "the slot was not emptied";
    EXPECT_TRUE(IsLoaded(module_));
    // Slot 1 is free again, so the module now has two references: the new one in the slot and the
    // earlier one in none. The shutdown drops just the first.
    EXPECT_EQ(Load(), 1u);
    EXPECT_EQ(AuSrvcShutdown(), SRVC_OK);
    // The reference that lost its slot is the client's now.
    EXPECT_TRUE(IsLoaded(module_));
    DropStrayReference(module_);
    EXPECT_FALSE(IsLoaded(module_));
}

// Loads and frees on several threads at once: no slot is ever handed to two loads, and at
// the end every module is freed.
TEST_F(LoadPlugIn, ConcurrentLoadsAndFreesShareTheSlots) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    // Indexed by slot number, hence 256 entries for slots up to 255. Zero means that nobody holds
    // the slot, which is why the threads are numbered from 1.
    std::vector<std::atomic<int>> holders(256);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int thread = 1; thread <= kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            // A copy for each thread, since a load writes its slot into the record.
            SrvcPlugIn record = record_;
            for (int round = 0; round < kRounds; ++round) {
                // With four threads holding at most one slot each, the slots cannot run out, so
                // slot 0 counts as a fault here too.
                if (AuSrvcLoadPlugIn(&record, 0, nullptr, nullptr) != SRVC_OK || record.slot == 0) {
                    ++clashes;
                    continue;
                }
                int expected = 0;
                // Claims the entry if it is zero; it fails when another thread was given the same
                // slot and has not yet let go of it.
                if (!holders[record.slot].compare_exchange_strong(expected, thread)) {
                    ++clashes;
                }
                // Must come before the free. Once the slot is freed, another thread may get it and
                // claim the entry at once; clearing it afterwards would report a false clash or
                // wipe out that claim.
                holders[record.slot] = 0;
                if (AuSrvcFreePlugIn(record.slot) != SRVC_OK) {
                    ++clashes;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_FALSE(IsLoaded(module_));
}

}  // namespace

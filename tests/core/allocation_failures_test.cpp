// Every export that allocates, called while allocations on the calling thread fail: each
// gives its documented failure (or, where it can do without the memory, its whole result)
// and runs nothing that it did not report. That nothing is left allocated behind is the
// address-sanitizer build's leak check at the end of the test's process: the recycled
// records and nodes kept between threads make a running count of live blocks move by
// itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>

#include "support/allocation_count.h"
#include "support/temp_dir.h"
#include "support/worker.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kCounted = WM_APP + 400;
// Ran counts calls of CountRun and Handled counts kCounted messages at the worker's window. The
// rows expect Ran to start at 0, but compare Handled with its earlier value.
std::atomic<int> Ran{0};
std::atomic<int> Handled{0};

void SRVC_CALL CountRun(UINT_PTR, UINT_PTR) {
    Ran.fetch_add(1);
}

// What a row saw: the export's failure as documented, or its whole result (undone again).
struct Seen {
    // A row sets one of the two flags for an acceptable outcome. Both false means that the export
    // did something in between, such as reporting a failure but running the call, and that is what
    // the test rejects.
    bool failed = false;
    bool whole = false;
};

struct World {
    DWORD worker = 0;
    TempDir dir;
    std::string profile;
    // An instance can be bound once, so the binding row takes a new element on each run: 0 with
    // memory, 1 without. Element 63 is kept for the row that moves calls by instance, well away
    // from the ones handed out by nextInstance.
    int instances[64] = {};
    int nextInstance = 0;
};

// Whether Starved() makes allocations fail: off for the warm-up run of each row.
bool Starving = false;

// Runs `call` with every allocation on this thread failing; the refused ones are counted.
template <class Call>
auto Starved(long& refused, Call call) {
    // Only `call` itself runs without memory. The setup, the read-back and the undoing in the rows
    // happen outside this function and allocate normally.
    vkbtest::FailAllocationsOnThisThread(Starving);
    auto before = vkbtest::AllocationsOnThisThread();
    auto result = call();
    auto after = vkbtest::AllocationsOnThisThread();
    vkbtest::FailAllocationsOnThisThread(false);
    // The counter is a running total for the thread, so the difference is what counts: 7 before
    // and 9 after means that this call was refused twice.
    refused = after.refused - before.refused;
    return result;
}

// Anything wrongly queued for the worker has run once this returns.
void Drain(const World& world) {
    // The empty call queues up behind whatever the worker already has, so its completion proves
    // that the earlier entries are done. The pump then does the same for this thread, which is the
    // main context.
    EXPECT_TRUE(vkbtest::RunOn(world.worker, [] {}));
    vkbtest::PumpPending();
}

// A call result: SRVC_OK means the call ran once (it is counted and the count undone).
Seen CallOutcome(const World& world, SrvcResult result) {
    Drain(world);
    if (result == SRVC_OK && vkbtest::PumpUntil([] { return Ran.load() == 1; })) {
        // The count must go back to 0 here, because the test resets it per row and not between the
        // row's two runs; a leftover 1 would make the second run look wrong.
        Ran = 0;
        return {false, true};
    }
    // Failed is true only when the export said so and nothing ran. A reported success whose call
    // does not run in time also ends here and gives false for both.
    return {result == SRVC_FAILED && Ran.load() == 0, false};
}

struct Row {
    const char* exportName;
    std::function<Seen(World&, long& refused)> run;
};

// Each row makes its measured call through Starved, judges the outcome and undoes it, so that the
// row can run twice. Output variables start with the junk value 0xAA where it matters whether a
// failing export clears them or leaves them alone.
const Row kRows[] = {
    {"AuSrvcThreadCreate",
     [](World&, long& refused) {
         DWORD id = 0xAA;
         HWND window = nullptr;
         SrvcResult result = Starved(refused, [&] {
             return AuSrvcThreadCreate(&id, &window, vkbtest::CountMessages<kCounted, Handled>);
         });
         if (result == SRVC_OK) {
             AuSrvcThreadDestroy(id);
             return Seen{false, id != 0 && window != nullptr};
         }
         // On failure the id must have been cleared to 0, not left at 0xAA.
         return Seen{result == SRVC_FAILED && id == 0, false};
     }},
    {"AuSrvcTimerStart",
     [](World& world, long& refused) {
         UINT_PTR id = 0xAA;
         SrvcResult result =
             Starved(refused, [&] { return AuSrvcTimerStart(&id, 0, CountRun, 0); });
         if (result == SRVC_OK) {
             // Stopping the timer is the undo, and its success also proves that the id handed back
             // was a real one.
             return Seen{false, AuSrvcTimerStop(id) == SRVC_OK};
         }
         Drain(world);
         // Unlike the thread's id above, the timer's id must be untouched after a failure, so 0xAA
         // is expected back.
         return Seen{result == SRVC_FAILED && id == 0xAA && Ran.load() == 0, false};
     }},
    {"AuSrvcYieldToMain",
     [](World& world, long& refused) {
         return CallOutcome(world,
                            Starved(refused, [] { return AuSrvcYieldToMain(CountRun, 1, 2); }));
     }},
    {"AuSrvcChangeContext",
     [](World& world, long& refused) {
         return CallOutcome(world, Starved(refused, [&] {
                                return AuSrvcChangeContext(world.worker, CountRun, 1, 2);
                            }));
     }},
    {"AuSrvcBindInstanceToContext",
     [](World& world, long& refused) {
         auto instance = reinterpret_cast<UINT_PTR>(&world.instances[world.nextInstance++]);
         SrvcResult result =
             Starved(refused, [&] { return AuSrvcBindInstanceToContext(instance, world.worker); });
         // The binding is judged by its effect: a call moved with memory available must run if the
         // instance was bound and be refused if it was not.
         SrvcResult routed = AuSrvcChangeContextByInstance(instance, CountRun, 0, 0);
         Seen seen = CallOutcome(world, routed);
         // A binding that reports failure but still routes the call gives seen.failed as false,
         // and so counts as neither outcome.
         return result == SRVC_OK ? Seen{false, seen.whole}
                                  : Seen{result == SRVC_FAILED && seen.failed, false};
     }},
    {"AuSrvcChangeContextByInstance",
     [](World& world, long& refused) {
         auto instance = reinterpret_cast<UINT_PTR>(&world.instances[63]);
         AuSrvcBindInstanceToContext(instance, world.worker);  // once; later calls fail harmlessly
         return CallOutcome(world, Starved(refused, [&] {
                                return AuSrvcChangeContextByInstance(instance, CountRun, 1, 2);
                            }));
     }},
    {"AuSrvcSendMessage",
     [](World& world, long& refused) {
         int before = Handled.load();
         SrvcResult result =
             Starved(refused, [&] { return AuSrvcSendMessage(world.worker, kCounted, 0, 0); });
         // No drain is needed first, since a successful send returns after the handler is done.
         // Handled must have gone up by exactly 1, or not at all on failure.
         return result == SRVC_OK ? Seen{false, Handled.load() == before + 1}
                                  : Seen{result == SRVC_FAILED && Handled.load() == before, false};
     }},
    {"AuSrvcPostMessage",
     [](World& world, long& refused) {
         int before = Handled.load();
         SrvcResult result =
             Starved(refused, [&] { return AuSrvcPostMessage(world.worker, kCounted, 0, 0); });
         // A post returns before it is handled, so the worker must get past it before Handled is
         // compared.
         Drain(world);
         return result == SRVC_OK ? Seen{false, Handled.load() == before + 1}
                                  : Seen{result == SRVC_FAILED && Handled.load() == before, false};
     }},
    {"AuSrvcCSCreate",
     [](World&, long& refused) {
         LPCRITICAL_SECTION section = reinterpret_cast<LPCRITICAL_SECTION>(0xAA);
         LPCRITICAL_SECTION* handed = Starved(refused, [&] { return AuSrvcCSCreate(&section); });
         if (handed != nullptr) {
             AuSrvcCSDelete(section);
             // On success the export returns the address of the caller's own variable, not the
             // section itself; on failure it returns null and sets the variable to null.
             return Seen{false, handed == &section};
         }
         return Seen{section == nullptr, false};
     }},
    {"AuSrvcMemAlloc",
     [](World&, long& refused) {
         void* block = Starved(refused, [] { return AuSrvcMemAlloc(0, 64); });
         return block != nullptr ? Seen{false, AuSrvcMemFree(block) == SRVC_OK} : Seen{true, false};
     }},
    {"AuSrvcMemReAlloc",
     [](World&, long& refused) {
         auto* block = static_cast<char*>(AuSrvcMemAlloc(0, 16));
         // Five bytes are the four letters and the terminator, so strcmp can be used on either
         // block afterwards.
         memcpy(block, "kept", 5);
         auto* grown =
             static_cast<char*>(Starved(refused, [&] { return AuSrvcMemReAlloc(block, 4096); }));
         // Growing from 16 to 4096 bytes may move the block, so the content is compared in the new
         // one. The old pointer must not be used on this path.
         if (grown != nullptr) {
             bool moved = strcmp(grown, "kept") == 0;
             return Seen{false, AuSrvcMemFree(grown) == SRVC_OK && moved};
         }
         // The old block stays the caller's, content and all.
         bool kept = strcmp(block, "kept") == 0;
         return Seen{AuSrvcMemFree(block) == SRVC_OK && kept, false};
     }},
    {"AuSrvcRegOpenKey",
     [](World&, long& refused) {
         HKEY key = reinterpret_cast<HKEY>(0xAA);
         SrvcResult result = Starved(refused, [&] {
             return AuSrvcRegOpenKey(HKEY_CURRENT_USER, "Software\\Vkb", 0, KEY_READ, &key);
         });
         if (result == SRVC_OK) {
             return Seen{false, AuSrvcRegCloseKey(key) == SRVC_OK};
         }
         // The junk value must have been replaced by null, so that a caller cannot mistake it for
         // an open key.
         return Seen{result == SRVC_FAILED && key == nullptr, false};
     }},
    {"AuSrvcGetRegValue",
     [](World&, long& refused) {
         char data[16] = {};
         DWORD size = sizeof(data);
         SrvcResult result = Starved(refused, [&] {
             return AuSrvcGetRegValue(HKEY_CURRENT_USER, "Software\\Vkb", "Name", nullptr,
                                      reinterpret_cast<BYTE*>(data), &size);
         });
         return result == SRVC_OK ? Seen{false, strcmp(data, "value") == 0}
                                  : Seen{result == SRVC_FAILED, false};
     }},
    {"AuSrvcFindPlugInEx",
     [](World& world, long& refused) {
         SrvcPlugIn record = {};
         record.kind = 1;  // ".dev"
         SrvcResult result = Starved(
             refused, [&] { return AuSrvcFindPlugInEx(&record, world.dir.Path().c_str()); });
         // The path is examined before the record is closed on the next line. The close is made
         // after a failed search as well.
         bool found = result == SRVC_OK && strstr(record.path, "plugin.dev") != nullptr;
         AuSrvcFindPlugInClose(&record);
         return result == SRVC_OK ? Seen{false, found} : Seen{result == SRVC_FAILED, false};
     }},
    {"AuSrvcLoadPlugIn",
     [](World&, long& refused) {
         SrvcPlugIn record = {};
         // The record starts zeroed and the copy stops one byte short of the array, so the path
         // stays terminated even if it had to be cut.
         strncpy(record.path, VKB_TEST_PLUGIN, sizeof(record.path) - 1);
         SrvcResult result =
             Starved(refused, [&] { return AuSrvcLoadPlugIn(&record, 0, nullptr, nullptr); });
         if (result == SRVC_OK) {
             // The slot must be nonzero and must be accepted by the free call, which also unloads
             // the plug-in for the next run.
             return Seen{false, record.slot != 0 && AuSrvcFreePlugIn(record.slot) == SRVC_OK};
         }
         return Seen{result == SRVC_FAILED && record.slot == 0, false};
     }},
    {"AuSrvcGetPrivateProfileString",
     [](World& world, long& refused) {
         char value[16] = {};
         Starved(refused, [&] {
             return AuSrvcGetPrivateProfileString("Section", "Key", "default", value, sizeof(value),
                                                  world.profile.c_str());
         });
         // This export is judged by the text it leaves, not by a result code: getting the default
         // back counts as the failure. That works because the file's value differs from the
         // default.
         return Seen{strcmp(value, "default") == 0, strcmp(value, "value") == 0};
     }},
    {"AuSrvcGetPrivateProfileInt",
     [](World& world, long& refused) {
         INT number = Starved(refused, [&] {
             return AuSrvcGetPrivateProfileInt("Section", "Number", -1, world.profile.c_str());
         });
         // The default of -1 marks the failure, as the profile holds 42.
         return Seen{number == -1, number == 42};
     }},
    {"AuSrvcWritePrivateProfileString",
     [](World& world, long& refused) {
         // Kept to restore the file afterwards. Without that, the key written by the run with
         // memory would still be there in the second run and make a failed write look half done.
         std::string before = ReadFileBytes(world.profile);
         BOOL written = Starved(refused, [&] {
             return AuSrvcWritePrivateProfileString("Section", "Written", "new",
                                                    world.profile.c_str());
         });
         char back[16] = {};
         AuSrvcGetPrivateProfileString("Section", "Written", "", back, sizeof(back),
                                       world.profile.c_str());
         bool whole = written && strcmp(back, "new") == 0;
         // Put the file back as it was for the next rows.
         WriteFileBytes(world.profile, before);
         // A clean failure needs both halves: the export says no, and the key reads back as the
         // empty default.
         return Seen{!written && back[0] == '\0', whole};
     }},
    {"AuSrvcWritePrivateProfileStruct",
     [](World& world, long& refused) {
         std::string before = ReadFileBytes(world.profile);
         const BYTE block[3] = {1, 2, 3};
         BOOL written = Starved(refused, [&] {
             return AuSrvcWritePrivateProfileStruct("Section", "Block", block, sizeof(block),
                                                    world.profile.c_str());
         });
         BYTE back[3] = {};
         bool readBack = AuSrvcGetPrivateProfileStruct("Section", "Block", back, sizeof(back),
                                                       world.profile.c_str()) &&
                         memcmp(back, block, sizeof(block)) == 0;
         WriteFileBytes(world.profile, before);
         // The return value and the file must agree. A refusal whose block can still be read back,
         // or a success whose block cannot, leaves both flags false.
         return Seen{!written && !readBack, written && readBack};
     }},
};

TEST(AllocationFailures, EveryExportThatAllocatesFailsCleanlyWhenMemoryRunsOut) {
    World world;
    // The names and values written here and in the registry text below are the ones that the rows
    // ask for, so they have to change together.
    world.profile = world.dir.Write("profile.ini", "[Section]\nKey=value\nNumber=42\n");
    world.dir.Copy(VKB_TEST_PLUGIN, "plugin.dev");
    // The temporary path string lives until the call is over, and setenv keeps its own copy, so
    // nothing dangles. The last argument replaces a value set earlier.
    setenv("VKB_REGISTRY",
           world.dir
               .Write("registry.reg",
                      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Vkb]\n"
                      "\"Name\"=\"value\"\n")
               .c_str(),
           1);
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    vkbtest::Worker worker(vkbtest::CountMessages<kCounted, Handled>);
    ASSERT_EQ(worker.Result(), SRVC_OK);
    world.worker = worker.Id();

    for (const Row& row : kRows) {
        SCOPED_TRACE(row.exportName);
        Ran = 0;
        // Once with memory, so that what is made once and kept (queues, recycled records,
        // the profile cache) is made before the count.
        long refused = 0;
        Starving = false;
        Seen warm = row.run(world, refused);
        // An ASSERT, because the second run says nothing about memory if the export fails even
        // when it has enough.
        ASSERT_TRUE(warm.whole) << "the export does not work even with memory";
        Starving = true;
        Seen starved = row.run(world, refused);
        Starving = false;
        // With nothing refused, the missing memory cannot excuse a failure. With something
        // refused, a full result is still fine, but anything in between is not.
        if (refused == 0) {
            EXPECT_TRUE(starved.whole) << "it allocated nothing, so it must have worked";
        } else {
            EXPECT_TRUE(starved.failed || starved.whole)
                << refused << " allocations refused, and neither its failure nor its result";
        }
    }
    // The worker ends before the library is shut down; world.worker keeps its id for the final
    // check.
    worker.Destroy();
    AuSrvcShutdown();
    unsetenv("VKB_REGISTRY");
    EXPECT_TRUE(vkbtest::NothingLeftOf(world.worker));
}

// The first start-up makes the main window; without memory it fails, leaves nothing made,
// and the next start-up works.
TEST(AllocationFailures, AStartUpWithoutMemoryFailsAndTheNextOneWorks) {
    long refused = 0;
    Starving = true;
    // There is no run with memory beforehand, unlike in the rows above: it would already make what
    // this start-up is meant to be refused.
    SrvcResult result = Starved(refused, [] { return AuSrvcStartup(); });
    Starving = false;
    // Success is accepted only if no allocation was refused, and is undone so that the start-up
    // below begins from the same state as after a failure.
    if (result == SRVC_OK) {
        EXPECT_EQ(refused, 0);
        AuSrvcShutdown();
    } else {
        EXPECT_EQ(result, SRVC_FAILED);
        // No window may be left half made, and the library must not believe that it has a main
        // context: a call to it is refused and CountRun does not run.
        EXPECT_EQ(vkbtest::WindowsOwnedBy(GetCurrentThreadId()), 0);
        EXPECT_EQ(AuSrvcYieldToMain(CountRun, 0, 0), SRVC_FAILED);
    }
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    // Exactly one window, so the earlier attempt has not added a second one.
    EXPECT_EQ(vkbtest::WindowsOwnedBy(GetCurrentThreadId()), 1);
    AuSrvcShutdown();
    // The shutdown takes back the window class as well as the window.
    EXPECT_FALSE(vkbtest::ServiceClassRegistered());
}

}  // namespace

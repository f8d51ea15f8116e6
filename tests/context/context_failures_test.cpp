// Every way a binding or a moved call can fail: each returns SRVC_FAILED, runs nothing, and
// allocates nothing, except the refused post, which frees the record it made.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/allocation_count.h"
#include "support/worker.h"

namespace {

using vkbtest::AllocationCounts;
using vkbtest::Worker;

std::atomic<int> Ran{0};
void SRVC_CALL MustNotRun(UINT_PTR, UINT_PTR) {
    Ran.fetch_add(1);
}

struct World {
    DWORD live = 0;   // a running worker
    DWORD ended = 0;  // a worker whose loop its client ended (WM_QUIT): no context any more
    DWORD stale = 0;  // a thread that made the first start-up and ended: listed, window gone
    DWORD plain = 0;  // the test's own thread, which never started the library
    int objects[5] = {};
    UINT_PTR boundToLive = 0, boundToEnded = 0, boundToStale = 0, boundToPlain = 0, unbound = 0;
};

struct FailureRow {
    const char* situation;
    std::function<SrvcResult(const World&)> call;
    bool onWorker = false;       // made on the live worker's thread
    bool memoryRunsOut = false;  // every allocation on that thread fails
    // The one case where an allocation is expected: the counts must then be 1 made and 1 freed,
    // otherwise 0 and 0.
    bool recordMadeAndFreed = false;
};

const FailureRow kRows[] = {
    {"null function, by context",
     [](const World& w) { return AuSrvcChangeContext(w.live, nullptr, 1, 2); }},
    {"null function, by instance",
     [](const World& w) { return AuSrvcChangeContextByInstance(w.boundToLive, nullptr, 1, 2); }},
    {"null function, yield on a context", [](const World&) { return AuSrvcYield(nullptr, 1, 2); },
     true},
    {"instance 0", [](const World& w) { return AuSrvcBindInstanceToContext(0, w.live); }},
    {"instance already bound",
     [](const World& w) { return AuSrvcBindInstanceToContext(w.boundToLive, w.plain); }},
    {"instance not bound",
     [](const World& w) { return AuSrvcChangeContextByInstance(w.unbound, MustNotRun, 1, 2); }},
    {"context 0", [](const World&) { return AuSrvcChangeContext(0, MustNotRun, 1, 2); }},
    {"context without a service window",
     [](const World& w) { return AuSrvcChangeContext(w.plain, MustNotRun, 1, 2); }},
    {"yield on a thread without a service window",
     [](const World&) { return AuSrvcYield(MustNotRun, 1, 2); }},
    {"instance bound to a context without a service window",
     [](const World& w) {
         return AuSrvcChangeContextByInstance(w.boundToPlain, MustNotRun, 1, 2);
     }},
    {"no memory for the record, by context",
     [](const World& w) { return AuSrvcChangeContext(w.live, MustNotRun, 1, 2); }, false, true},
    {"no memory for the record, by instance",
     [](const World& w) { return AuSrvcChangeContextByInstance(w.boundToLive, MustNotRun, 1, 2); },
     false, true},
    {"no memory for the record, yield", [](const World&) { return AuSrvcYield(MustNotRun, 1, 2); },
     true, true},
    {"worker ended by its client, by context",
     [](const World& w) { return AuSrvcChangeContext(w.ended, MustNotRun, 1, 2); }},
    {"worker ended by its client, by instance",
     [](const World& w) {
         return AuSrvcChangeContextByInstance(w.boundToEnded, MustNotRun, 1, 2);
     }},
    {"post refused, by context",
     [](const World& w) { return AuSrvcChangeContext(w.stale, MustNotRun, 1, 2); }, false, false,
     true},
    {"post refused, by instance",
     [](const World& w) { return AuSrvcChangeContextByInstance(w.boundToStale, MustNotRun, 1, 2); },
     false, false, true},
};

TEST(ContextFailures, EachFailsRunsNothingAndLeavesNoAllocationBehind) {
    Ran = 0;
    Worker live, ended;
    ASSERT_EQ(live.Result(), SRVC_OK);
    ASSERT_EQ(ended.Result(), SRVC_OK);
    ASSERT_TRUE(PostThreadMessageA(ended.Id(), WM_QUIT, 0, 0));
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return vkbtest::WindowsOwnedBy(ended.Id()) == 0; }));

    World world;
    world.live = live.Id();
    world.ended = ended.Id();
    world.plain = GetCurrentThreadId();
    // The main window goes with its thread; the shut-down at the end finds it gone.
    std::thread([&world] {
        world.stale = GetCurrentThreadId();
        EXPECT_EQ(AuSrvcStartup(), SRVC_OK);
    }).join();
    world.boundToLive = reinterpret_cast<UINT_PTR>(&world.objects[0]);
    world.boundToEnded = reinterpret_cast<UINT_PTR>(&world.objects[1]);
    world.boundToStale = reinterpret_cast<UINT_PTR>(&world.objects[2]);
    world.boundToPlain = reinterpret_cast<UINT_PTR>(&world.objects[3]);
    world.unbound = reinterpret_cast<UINT_PTR>(&world.objects[4]);
    ASSERT_EQ(AuSrvcBindInstanceToContext(world.boundToLive, world.live), SRVC_OK);
    ASSERT_EQ(AuSrvcBindInstanceToContext(world.boundToEnded, world.ended), SRVC_OK);
    ASSERT_EQ(AuSrvcBindInstanceToContext(world.boundToStale, world.stale), SRVC_OK);
    ASSERT_EQ(AuSrvcBindInstanceToContext(world.boundToPlain, world.plain), SRVC_OK);

    for (const FailureRow& row : kRows) {
        SCOPED_TRACE(row.situation);
        SrvcResult result = SRVC_OK;
        AllocationCounts counts;
        auto attempt = [&] {
            counts = vkbtest::AllocationsOf([&] {
                vkbtest::FailAllocationsOnThisThread(row.memoryRunsOut);
                result = row.call(world);
                vkbtest::FailAllocationsOnThisThread(false);
            });
        };
        if (row.onWorker) {
            ASSERT_TRUE(vkbtest::RunOn(world.live, attempt));
        } else {
            attempt();
        }
        EXPECT_EQ(result, SRVC_FAILED);
        EXPECT_EQ(counts.allocations, row.recordMadeAndFreed ? 1 : 0);
        EXPECT_EQ(counts.frees, counts.allocations);
    }

    // The first binding still routes; whatever was wrongly queued would run before the end.
    std::atomic<bool> routed{false};
    ASSERT_EQ(AuSrvcChangeContextByInstance(
                  world.boundToLive,
                  [](UINT_PTR flag, UINT_PTR)
                      SRVC_CALL { reinterpret_cast<std::atomic<bool>*>(flag)->store(true); },
                  reinterpret_cast<UINT_PTR>(&routed), 0),
              SRVC_OK);
    live.Destroy();
    ended.Destroy();
    AuSrvcShutdown();
    EXPECT_TRUE(routed.load());
    EXPECT_EQ(Ran.load(), 0);
    EXPECT_TRUE(vkbtest::NothingLeftOf(world.live));
    EXPECT_TRUE(vkbtest::NothingLeftOf(world.ended));
}

}  // namespace

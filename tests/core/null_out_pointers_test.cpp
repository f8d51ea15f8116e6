// Exports that report SRVC_OK / SRVC_FAILED and hand something back through a pointer: with a
// null pointer each fails before it makes anything, so nothing is left running that the
// caller could never reach, stop or release.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "support/allocation_count.h"
#include "support/threads.h"
#include "support/worker.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> Fired{0};
void SRVC_CALL CountFiring(UINT_PTR, UINT_PTR) {
    Fired.fetch_add(1);
}

LRESULT SRVC_CALL AnyHandler(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

using vkbtest::ThreadsOfThisProcess;

struct NullRow {
    const char* call;
    std::function<SrvcResult()> run;
};

const NullRow kNullRows[] = {
    {"AuSrvcTimerStart, null id", [] { return AuSrvcTimerStart(nullptr, 0, CountFiring, 7); }},
    {"AuSrvcThreadCreate, null thread id",
     [] {
         HWND window = nullptr;
         return AuSrvcThreadCreate(nullptr, &window, AnyHandler);
     }},
    {"AuSrvcThreadCreate, null window",
     [] {
         DWORD id = 0;
         return AuSrvcThreadCreate(&id, nullptr, AnyHandler);
     }},
    {"AuSrvcThreadCreate, both null",
     [] { return AuSrvcThreadCreate(nullptr, nullptr, AnyHandler); }},
    {"AuSrvcRegOpenKey, null result",
     [] { return AuSrvcRegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr); }},
    {"AuSrvcGetOsVersion, null minor",
     [] {
         DWORD platform = 0, major = 0;
         return AuSrvcGetOsVersion(&platform, &major, nullptr);
     }},
};

TEST(NullOutPointers, EachFailsAndMakesNoTimerThreadWindowOrEntry) {
    Fired = 0;
    for (const NullRow& row : kNullRows) {
        SCOPED_TRACE(row.call);
        int threads = ThreadsOfThisProcess();
        long live = vkbtest::LiveAllocations();
        SrvcResult result = SRVC_OK;
        auto counts = vkbtest::AllocationsOf([&] { result = row.run(); });
        EXPECT_EQ(result, SRVC_FAILED);
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(vkbtest::LiveAllocations(), live);
        EXPECT_EQ(ThreadsOfThisProcess(), threads);
        EXPECT_FALSE(vkbtest::ServiceClassRegistered()) << "a service window was made";
    }
    // A timer made anyway would have expired by now on this thread's loop.
    vkbtest::PumpFor(100ms);
    EXPECT_EQ(Fired.load(), 0);
}

TEST(NullOutPointers, GetContextWritesNothingAndKeepsItsResult) {
    EXPECT_EQ(AuSrvcGetContext(nullptr), SRVC_OK);
    DWORD context = 0;
    EXPECT_EQ(AuSrvcGetContext(&context), SRVC_OK);
    EXPECT_EQ(context, GetCurrentThreadId());
}

}  // namespace

// The pointer-sized values that a client hands to the library come back to it whole: the two
// values of a moved call (every way of moving one), a message's WPARAM and LPARAM (sent and
// posted), and a timer's argument. The values have bits set in both halves of a 64-bit word,
// so a library that cut them to 32 bits anywhere on the way fails here; on a 32-bit build they
// are their low halves, and the test checks the same round trips.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/worker.h"

namespace {

using vkbtest::PumpUntil;
using vkbtest::Worker;

const UINT_PTR kFirst = static_cast<UINT_PTR>(0xFEDCBA9876543210ull);
const UINT_PTR kSecond = static_cast<UINT_PTR>(0x8000000100000003ull);
constexpr UINT kValues = WM_APP + 300;

// What arrived, written on the thread that ran the call, handler or callback.
struct Arrival {
    std::atomic<int> count{0};
    UINT_PTR first = 0;
    UINT_PTR second = 0;
};
Arrival Arrived;

void SRVC_CALL Record(UINT_PTR first, UINT_PTR second) {
    Arrived.first = first;
    Arrived.second = second;
    Arrived.count.fetch_add(1, std::memory_order_release);
}

LRESULT SRVC_CALL RecordValues(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kValues) {
        return 0;
    }
    Record(wParam, static_cast<UINT_PTR>(lParam));
    return 1;
}

void SRVC_CALL RecordTimer(UINT_PTR, UINT_PTR argument) {
    Record(argument, kSecond);
}

TEST(PointerSizedValues, ArriveWholeThroughEveryExportThatCarriesThem) {
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    Worker worker(RecordValues);
    ASSERT_EQ(worker.Result(), SRVC_OK);
    const UINT_PTR instance = static_cast<UINT_PTR>(0x7000000500000005ull);
    ASSERT_EQ(AuSrvcBindInstanceToContext(instance, worker.Id()), SRVC_OK);
    const DWORD workerId = worker.Id();
    UINT_PTR timerId = 0;

    struct Route {
        std::string name;
        SrvcResult (*hand)(DWORD worker, UINT_PTR instance, UINT_PTR* timerId);
    };
    const std::vector<Route> routes = {
        {"AuSrvcChangeContext",
         [](DWORD to, UINT_PTR, UINT_PTR*) {
             return AuSrvcChangeContext(to, Record, kFirst, kSecond);
         }},
        {"AuSrvcChangeContextByInstance",
         [](DWORD, UINT_PTR bound, UINT_PTR*) {
             return AuSrvcChangeContextByInstance(bound, Record, kFirst, kSecond);
         }},
        {"AuSrvcYieldToMain",
         [](DWORD, UINT_PTR, UINT_PTR*) { return AuSrvcYieldToMain(Record, kFirst, kSecond); }},
        {"AuSrvcYield",
         [](DWORD, UINT_PTR, UINT_PTR*) { return AuSrvcYield(Record, kFirst, kSecond); }},
        {"AuSrvcSendMessage",
         [](DWORD to, UINT_PTR, UINT_PTR*) {
             return AuSrvcSendMessage(to, kValues, kFirst, static_cast<LPARAM>(kSecond));
         }},
        {"AuSrvcPostMessage",
         [](DWORD to, UINT_PTR, UINT_PTR*) {
             return AuSrvcPostMessage(to, kValues, kFirst, static_cast<LPARAM>(kSecond));
         }},
        {"AuSrvcTimerStart",
         [](DWORD, UINT_PTR, UINT_PTR* id) {
             return AuSrvcTimerStart(id, 1, RecordTimer, kFirst);
         }},
    };
    for (const Route& route : routes) {
        const int before = Arrived.count.load(std::memory_order_acquire);
        ASSERT_EQ(route.hand(workerId, instance, &timerId), SRVC_OK) << route.name;
        ASSERT_TRUE(PumpUntil([&] {
            return Arrived.count.load(std::memory_order_acquire) > before;
        })) << route.name
            << ": nothing arrived";
        EXPECT_EQ(Arrived.first, kFirst) << route.name;
        EXPECT_EQ(Arrived.second, kSecond) << route.name;
    }
    worker.Destroy();
    AuSrvcShutdown();
}

}  // namespace

// The timer record's operations, and TimerTable as the exports and SrvcTimerProc keep it: an
// entry from a successful start until the expiry or the stop, and nothing after.
#include <gtest/gtest.h>

#include <vector>

#include "core/library_state.h"
#include "support/message_loop.h"
#include "timer/timer.h"
#include "timer/timer_records.h"

namespace {

struct Call {
    UINT_PTR id;
    UINT_PTR argument;
};
std::vector<Call> Calls;

void SRVC_CALL RecordCall(UINT_PTR id, UINT_PTR argument) {
    Calls.push_back({id, argument});
}

struct ClientFailure {};

void SRVC_CALL ThrowingCallback(UINT_PTR id, UINT_PTR argument) {
    Calls.push_back({id, argument});
    throw ClientFailure{};
}

SrvcTimer* EntryOf(UINT_PTR id) {
    SrvcLock hold(LibraryState.TimerLock);
    return LibraryState.TimerTable.Lookup(id);
}

bool TableEmpty() {
    SrvcLock hold(LibraryState.TimerLock);
    return LibraryState.TimerTable.Empty();
}

class TimerRecord : public ::testing::Test {
  protected:
    void SetUp() override { Calls.clear(); }
};

TEST_F(TimerRecord, FiresOnceWithItsIdAndArgument) {
    SrvcTimer timer(RecordCall, 77);
    EXPECT_EQ(timer.active, 1u);
    EXPECT_EQ(timer.timerId, 0u);
    timer.SetId(42);
    timer.Fire();
    timer.Fire();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].id, 42u);
    EXPECT_EQ(Calls[0].argument, 77u);
    EXPECT_EQ(timer.active, 0u);
    EXPECT_EQ(timer.Disarm(), 0u) << "a fired record is not active any more";
    EXPECT_EQ(timer.timerId, 42u);
}

TEST_F(TimerRecord, ADisarmedRecordNeverFires) {
    SrvcTimer timer(RecordCall, 1);
    timer.SetId(5);
    EXPECT_EQ(timer.Disarm(), 1u);
    EXPECT_EQ(timer.active, 0u);
    EXPECT_EQ(timer.timerId, 0u);
    EXPECT_EQ(timer.Disarm(), 0u);
    timer.Fire();
    EXPECT_TRUE(Calls.empty());
}

TEST_F(TimerRecord, WithoutACallbackFiringOnlyEndsIt) {
    SrvcTimer timer(nullptr, 1);
    timer.Fire();
    EXPECT_EQ(timer.active, 0u);
}

TEST_F(TimerRecord, TheTableHoldsItFromTheStartUntilTheExpiryOrTheStop) {
    UINT_PTR stopped = 0;
    UINT_PTR expiring = 0;
    ASSERT_EQ(AuSrvcTimerStart(&stopped, 0, RecordCall, 3), SRVC_OK);
    ASSERT_EQ(AuSrvcTimerStart(&expiring, 0, RecordCall, 4), SRVC_OK);
    SrvcTimer* entry = EntryOf(stopped);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->active, 1u);
    EXPECT_EQ(entry->timerId, stopped);
    EXPECT_EQ(entry->callback, &RecordCall);
    EXPECT_EQ(entry->argument, 3u);

    EXPECT_EQ(AuSrvcTimerStop(stopped), SRVC_OK);
    EXPECT_EQ(EntryOf(stopped), nullptr);
    EXPECT_NE(EntryOf(expiring), nullptr);
    EXPECT_TRUE(vkbtest::PumpUntil([] { return !Calls.empty(); }));
    EXPECT_EQ(EntryOf(expiring), nullptr);

    UINT_PTR untouched = 0;
    EXPECT_EQ(AuSrvcTimerStart(&untouched, 0, nullptr, 5), SRVC_FAILED);
    EXPECT_TRUE(TableEmpty()) << "a timer was left behind";
}

TEST_F(TimerRecord, AnExpiryWithoutAnEntryFiresNothingAndKillsItsPlatformTimer) {
    // A platform timer behind the library's procedure that the table no longer lists, as
    // after a stop from another thread whose kill the platform refused: nothing fires, and
    // the expiry, on the timer's own thread, kills the platform timer, which would otherwise
    // go on expiring for ever.
    UINT_PTR id = 0;
    ASSERT_EQ(AuSrvcTimerStart(&id, 60000, RecordCall, 1), SRVC_OK);
    {
        SrvcLock hold(LibraryState.TimerLock);
        SrvcTimer* timer = LibraryState.TimerTable.Remove(id);
        ASSERT_NE(timer, nullptr);
        SrvcEndTimer(timer);
    }
    SrvcTimerProc(nullptr, WM_TIMER, id, GetTickCount());
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(KillTimer(nullptr, id)) << "the expiry left its platform timer running";
    EXPECT_TRUE(TableEmpty());
}

// The timer procedure is written in each platform's assembly with the unwinding information
// of its frame: an exception of the callback passes through it to whoever called it (here the
// test itself, as the platform's dispatch would), and the record is ended all the same.
TEST_F(TimerRecord, AnExceptionOfTheCallbackPassesThroughTheTimerProcedure) {
    UINT_PTR id = 0;
    ASSERT_EQ(AuSrvcTimerStart(&id, 60000, ThrowingCallback, 5), SRVC_OK);
    bool caught = false;
    try {
        SrvcTimerProc(nullptr, WM_TIMER, id, GetTickCount());
    } catch (const ClientFailure&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].argument, 5u);
    EXPECT_TRUE(TableEmpty());
    EXPECT_FALSE(KillTimer(nullptr, id)) << "the expiry left its platform timer running";
}

// A callback that throws on the client's own loop, which catches around DispatchMessageA:
// its record is ended all the same, and none is left in use. (Only the stand-in's dispatch
// lets an exception through.)
TEST_F(TimerRecord, ARecordWhoseCallbackThrowsIsEndedAllTheSame) {
    constexpr size_t kTimers = 300;  // more than a chunk of records
    for (size_t n = 0; n < kTimers; ++n) {
        UINT_PTR id = 0;
        ASSERT_EQ(AuSrvcTimerStart(&id, 0, ThrowingCallback, n), SRVC_OK);
    }
    size_t caught = 0;
    EXPECT_TRUE(vkbtest::PumpUntil([&] {
        caught += vkbtest::PumpPendingCatching<ClientFailure>();
        return caught == kTimers;
    }));
    EXPECT_EQ(Calls.size(), kTimers);
    SrvcLock hold(LibraryState.TimerLock);
    EXPECT_TRUE(LibraryState.TimerTable.Empty());
    EXPECT_EQ(LibraryState.TimerRecords.InUse(), 0u);
}

}  // namespace

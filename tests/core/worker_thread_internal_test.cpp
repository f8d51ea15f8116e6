// The worker record's shared life: a worker late to start or to end never touches a freed
// record and frees everything itself; a worker whose id is already listed is not listed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/library_state.h"
#include "core/thread.h"
#include "support/worker.h"

namespace {

using vkbtest::NothingLeftOf;

SrvcThreadRecord NewRecord() {
    auto record = std::make_shared<SrvcThread>();
    record->handler = vkbtest::IgnoreMessages;
    return record;
}

// Ends with the thread gone; the test's own share keeps the handle open until then.
void ExpectEndedCleanly(const SrvcThreadRecord& record) {
    ASSERT_EQ(WaitForSingleObject(record->threadHandle, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(record->window, nullptr);
    EXPECT_TRUE(NothingLeftOf(record->threadId));
}

TEST(WorkerRecord, AWorkerReadyAfterTheCreatorGaveUpEndsWithoutEnteringItsLoop) {
    // With no time to wait, a start is given up unless the worker's window exists by the
    // time the creator looks; the starts that win that race are ready workers and are
    // stopped here. Runs until a few late workers were seen, in a bounded number of rounds.
    int late = 0;
    for (int round = 0; round < 1000 && late < 5; ++round) {
        SrvcThreadRecord record = NewRecord();
        DWORD id = SrvcStartThread(record, ModuleHandle, 0);
        ASSERT_NE(record->threadHandle, nullptr);
        if (id == 0) {
            ++late;
            EXPECT_EQ(record->startEvent, nullptr);  // closed by the creator that gave up
            EXPECT_EQ(record->start.load(), SrvcStartState::Abandoned);
        } else {
            EXPECT_EQ(record->start.load(), SrvcStartState::Ready);
            SrvcStopThread(record, SRVC_THREAD_END_LIMIT);
        }
        ExpectEndedCleanly(record);
        SrvcLock hold(LibraryState.RegistryLock);
        EXPECT_FALSE(LibraryState.WindowTable.Contains(record->threadId));
    }
    RecordProperty("late", late);
}

TEST(WorkerRecord, AWorkerThatCannotMakeItsWindowEndsAndTheStartFails) {
    // A class of that name already registered for the module makes the worker's creation
    // fail at the registration.
    WNDCLASSA foreign = {};
    foreign.lpfnWndProc = DefWindowProcA;
    foreign.hInstance = ModuleHandle;
    foreign.lpszClassName = SRVC_WINDOW_CLASS;
    ASSERT_NE(RegisterClassA(&foreign), 0);
    SrvcThreadRecord record = NewRecord();
    EXPECT_EQ(SrvcStartThread(record, ModuleHandle, 200), 0u);
    ExpectEndedCleanly(record);
    EXPECT_TRUE(UnregisterClassA(SRVC_WINDOW_CLASS, ModuleHandle));
}

TEST(WorkerRecord, AWorkerLateToEndKeepsItsRecordUntilItEnds) {
    DWORD id = 0;
    HWND window = nullptr;
    ASSERT_EQ(AuSrvcThreadCreate(&id, &window, vkbtest::IgnoreMessages), SRVC_OK);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> blocked{false};
    ASSERT_EQ(AuSrvcChangeContext(
                  id,
                  [](UINT_PTR event, UINT_PTR started) SRVC_CALL {
                      reinterpret_cast<std::atomic<bool>*>(started)->store(true);
                      WaitForSingleObject(reinterpret_cast<HANDLE>(event), 10000);
                  },
                  reinterpret_cast<UINT_PTR>(release), reinterpret_cast<UINT_PTR>(&blocked)),
              SRVC_OK);
    ASSERT_TRUE(vkbtest::PumpUntil([&] { return blocked.load(); }));

    // What AuSrvcThreadDestroy does, with a wait that runs out while the worker is busy.
    std::weak_ptr<SrvcThread> watch;
    {
        SrvcThreadRecord record;
        {
            SrvcLock hold(LibraryState.RegistryLock);
            LibraryState.WindowTable.Remove(id);
            record = LibraryState.ThreadTable.Remove(id);
        }
        ASSERT_NE(record, nullptr);
        watch = record;
        SrvcStopThread(record, 20);
    }
    EXPECT_FALSE(watch.expired());  // the worker's own share
    EXPECT_TRUE(IsWindow(window));

    SetEvent(release);
    EXPECT_TRUE(vkbtest::PumpUntil([&] { return watch.expired(); }));
    EXPECT_TRUE(NothingLeftOf(id));
    CloseHandle(release);
}

// A stale entry for the new worker's id (left by an ended thread whose id came back) keeps
// the worker out of both tables, and the stale entry stays as it was.
TEST(WorkerRecord, AnIdListedAlreadyIsNotListedAgain) {
    const DWORD kId = 0x7FFFFFF0;
    HWND staleWindow = reinterpret_cast<HWND>(uintptr_t{0x1234});
    for (bool staleInThreadTable : {true, false}) {
        SrvcThreadRecord stale = NewRecord();
        SrvcThreadRecord fresh = NewRecord();
        fresh->threadId = kId;
        fresh->windowHandle = reinterpret_cast<HWND>(uintptr_t{0x5678});
        {
            SrvcLock hold(LibraryState.RegistryLock);
            if (staleInThreadTable) {
                LibraryState.ThreadTable.InsertIfAbsent(kId, stale);
            } else {
                LibraryState.WindowTable.InsertIfAbsent(kId, staleWindow);
            }
        }
        EXPECT_FALSE(SrvcListThread(fresh)) << staleInThreadTable;
        SrvcLock hold(LibraryState.RegistryLock);
        if (staleInThreadTable) {
            EXPECT_EQ(LibraryState.ThreadTable.Remove(kId), stale);
            EXPECT_FALSE(LibraryState.WindowTable.Contains(kId));
        } else {
            EXPECT_EQ(LibraryState.WindowTable.Remove(kId), staleWindow);
            EXPECT_FALSE(LibraryState.ThreadTable.Contains(kId));
        }
    }
}

}  // namespace

// SrvcThreadMain: the body of a worker thread. It makes its service window, reports ready,
// runs the library's message loop until SRVC_MSG_QUIT (or the platform's WM_QUIT), and then
// ends its context, destroys its window and frees the holder. Its window, holder and loop are
// its alone; it takes RegistryLock only to unlist itself at its end.
#include <memory>
#include <new>

#include "core/library_hold.h"
#include "core/library_state.h"
#include "core/thread.h"
#include "core/thread_detach.h"
#include "core/thread_slot.h"

namespace {

// The calling thread's record while it runs as a worker (null on other threads).
struct SrvcOwnRecord {
    SrvcThread* record;
};

// The context ends (core/thread.h): unlisted, its instances' bindings ended, and after a
// destroy began also out of ThreadTable. Then the window is destroyed (calls still queued for
// it are freed unrun), the holder freed and the class count lowered: whether a destroy or the
// client (SRVC_MSG_QUIT posted to it, or WM_QUIT) ended the loop.
void SrvcEndWorker(SrvcThread& thread) {
    SrvcThreadRecord listed;  // ThreadTable's share, let go of after the lock
    {
        SrvcLock hold(LibraryState.RegistryLock);
        if (thread.ending && LibraryState.ThreadTable.Lookup(thread.threadId).get() == &thread) {
            listed = LibraryState.ThreadTable.Remove(thread.threadId);
        }
        SrvcUnlistContext(thread.threadId, thread.windowHandle);
    }
    SrvcDestroyServiceWindow(*thread.window, thread.module);
    delete thread.window;
    thread.window = nullptr;
}

// A quit that AuSrvcThreadDestroy on this very thread could not post (a full queue): each
// retrieval makes room, so it is posted again after every dispatch until it is accepted.
void SrvcRepostQuit(SrvcThread& thread) {
    if (PostThreadMessageA(GetCurrentThreadId(), SRVC_MSG_QUIT, 0, 0)) {
        thread.quitPending = false;
    }
}

void SrvcRunWorker(SrvcThread& thread) {
    thread.window = new (std::nothrow) SrvcWindow;
    if (thread.window == nullptr) {
        return;
    }
    HWND window = SrvcCreateServiceWindow(*thread.window, thread.module);
    if (window == nullptr) {
        // No signal: the creator's wait runs out.
        delete thread.window;
        thread.window = nullptr;
        return;
    }
    // The handler goes on before the creator lists the worker, by the worker itself, so that
    // no other thread ever touches the holder, which this thread frees when it ends.
    SrvcSetWindowHandler(*thread.window, thread.handler);
    thread.windowHandle = window;
    SrvcStartState expected = SrvcStartState::Starting;
    if (!thread.start.compare_exchange_strong(expected, SrvcStartState::Ready,
                                              std::memory_order_acq_rel)) {
        // The creator gave up and reported failure: nobody will list this window.
        SrvcEndWorker(thread);
        return;
    }
    SetEvent(thread.startEvent);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == SRVC_MSG_QUIT) {
            break;
        }
        DispatchMessageA(&msg);
        if (thread.quitPending) {
            SrvcRepostQuit(thread);
        }
    }
    // SRVC_MSG_QUIT, or WM_QUIT from anyone: the same clean-up. Ended so by the client, the
    // worker stays in ThreadTable until AuSrvcThreadDestroy, which then finds it ended.
    SrvcEndWorker(thread);
}

}  // namespace

SrvcThread* SrvcCurrentWorker() {
    const SrvcOwnRecord* mine = SrvcThreadSlot<SrvcOwnRecord>::Get();
    return mine != nullptr ? mine->record : nullptr;
}

namespace {

// The worker's life, from the creator's box on; every object of it ends here.
void SrvcLiveAsWorker(void* argument) {
    // The creator's box hands this thread its share of the record; it is let go of last,
    // after the window is gone.
    std::unique_ptr<SrvcThreadRecord> box(static_cast<SrvcThreadRecord*>(argument));
    SrvcThreadRecord record = std::move(*box);
    box.reset();
    SrvcOwnRecord* own = SrvcThreadSlot<SrvcOwnRecord>::Get();
    if (own != nullptr) {
        own->record = record.get();
    }
    SrvcRunWorker(*record);
    if (own != nullptr) {
        own->record = nullptr;
    }
}

}  // namespace

unsigned WINAPI SrvcThreadMain(void* argument) noexcept {
    // Its state is ended below, before the platform announces the thread's end.
    SrvcMarkThreadEndsItself();
    SrvcLiveAsWorker(argument);
    // The calls dropped with the window went to this thread's cache: it ends here, not at
    // some later point of the thread's end (core/thread_detach.h).
    SrvcThreadDetach();
    // The worker's hold on the library ends with it. The last one's reference is given back
    // by the platform, which then ends the thread without returning here: the library may be
    // unloaded by it (its client unloaded it while this worker ran).
    if (HMODULE last = SrvcEndLibraryHold()) {
        FreeLibraryAndExitThread(last, 0);
    }
    return 0;
}

// Shared pieces of the benchmarks: thread placement, the batch of trivial calls that every
// marshalling measure runs, a group of producer threads, and the library's worker as the
// measures see it.
//
// Every measure compares vkbcore with a named peer in the same run; scripts/bench.sh turns
// the medians of several repetitions into the table and the ratio lines. Nothing here
// asserts a timing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "bench/one_to_one_cpus.h"
#include "vkbcore.h"

namespace vkbbench {

// Pins the calling thread to one core for the lifetime of the object and restores its
// previous placement afterwards; does nothing for cpu -1.
class ScopedPin {
  public:
    explicit ScopedPin(int cpu);
    ~ScopedPin();
    ScopedPin(const ScopedPin&) = delete;
    ScopedPin& operator=(const ScopedPin&) = delete;

  private:
    bool pinned_ = false;
    cpu_set_t previous_{};
};

// Pins the calling thread for good (a thread made for one measure); -1 does nothing.
void PinThisThread(int cpu);

// How long a measure waits for the other side (a flag to be raised, a round to start, a post
// to be accepted, a call to be run) before it gives up: far beyond any round of any measure
// here (the longest, a chunk of a hundred 2 ms timers in a row, takes some 0.25 s), so that
// only a lost post or a wake-up that never comes reaches it. Every wait of the benchmarks' own is
// bounded by it; the waits that a peer makes inside its measure are the peer's.
constexpr std::chrono::seconds kGiveUpAfter{30};

// Ends the run with a message naming what was waited for, and a failing exit status. For a
// wait that outlived kGiveUpAfter: the other side may still come and touch the measure's
// state, so the measure cannot just be abandoned and the next one run.
[[noreturn]] void GiveUp(const char* awaited);

// The one way the benchmarks' threads sleep for one another: on a 32-bit word, in the
// kernel (a futex), with a deadline. std::atomic's wait would do the same but has no
// deadline, and a wait without one could hang the run. SleepWhileEquals returns once the
// word no longer holds `value`, or the kernel woke the thread for another reason, or
// `deadline` has passed (then false); callers look at the word again. WakeAll wakes every
// thread sleeping on the word.
bool SleepWhileEquals(std::atomic<uint32_t>& word, uint32_t value,
                      std::chrono::steady_clock::time_point deadline);
void WakeAll(std::atomic<uint32_t>& word);

// The bit of a flag that says its waiter sleeps (in the kernel, on the flag's word).
constexpr uint32_t kFlagSleeper = 0x80000000u;

// A one-shot flag that one thread raises and another waits for: Raise stores a value other
// than 0 (release) and wakes the waiter, with a system call only when the waiter sleeps;
// WaitRaised returns that value once it is there (acquire), so what the raiser wrote before
// raising is seen after. It waits at most kGiveUpAfter, then gives the run up (GiveUp,
// naming `awaited`). Lowering the flag again (a store of 0) is the owner's, between rounds,
// while nobody waits.
inline void Raise(std::atomic<uint32_t>& flag, uint32_t value = 1) {
    if ((flag.exchange(value, std::memory_order_release) & kFlagSleeper) != 0) {
        WakeAll(flag);
    }
}
uint32_t WaitRaised(std::atomic<uint32_t>& flag, const char* awaited);

// A batch of trivial calls. The consumer side runs Hit once per call; the call that brings
// the count to the target releases Wait. Only the consumer thread counts; Arm is called
// while no call of the batch is outstanding (after Wait returned), so the count needs no
// atomic read-modify-write, and the release/acquire pair on `done` orders the rounds. The
// batch has cache lines of its own, so that the consumer's counting does not fight over a
// line with whatever the producer keeps beside it.
struct alignas(64) CallBatch {
    uint64_t count = 0;
    uint64_t target = 0;
    std::atomic<uint32_t> done{0};

    void Arm(uint64_t calls) {
        count = 0;
        target = calls;
        done.store(0, std::memory_order_release);
    }
    void Hit() {
        if (++count == target) {
            Raise(done);
        }
    }
    // A producer whose post was refused for good gives the batch up, so that Wait returns.
    void Abort() { Raise(done, 2); }
    // True when every call of the batch ran, false when it was given up.
    bool Wait() { return WaitRaised(done, "the last call of a batch") == 1; }
};

// The trivial function that the library's measures marshal: first is the CallBatch.
void SRVC_CALL HitBatch(UINT_PTR first, UINT_PTR second);

// Producer threads that each run `work(index)` once per round. Run starts a round and returns
// at once; the caller learns that a round is over from what the work produced (a batch that
// completes), so a round is never started before the previous one has finished posting. A
// producer waits for the next round at most kGiveUpAfter (GiveUp).
class ProducerGroup {
  public:
    ProducerGroup(int producers, std::function<void(int)> work);
    ~ProducerGroup();
    ProducerGroup(const ProducerGroup&) = delete;
    ProducerGroup& operator=(const ProducerGroup&) = delete;

    void Run();

  private:
    std::function<void(int)> work_;
    std::atomic<uint32_t> round_{0};  // rounds started, and one more to stop
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Posts through `post` (a callable returning true once the post was accepted) until it is
// accepted: a queue holds a bounded number of posted messages, so a producer that runs
// ahead of its consumer is refused now and then and tries again. False only if the post is
// still refused after kGiveUpAfter (the consumer is stuck or gone).
template <class Post>
bool PostUntilAccepted(Post&& post) {
    if (post()) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int attempt = 0; attempt < 1024; ++attempt) {
            std::this_thread::yield();
            if (post()) {
                return true;
            }
        }
    }
    return false;
}

// A worker thread of the library (AuSrvcThreadCreate) for the marshalling and messaging
// measures, pinned to `cpu`; calls reach it with AuSrvcChangeContext, messages with
// AuSrvcSendMessage. `handler` answers the messages sent to it (by default it leaves them
// to the default procedure). Construction waits until the context can take calls (not
// Ready() when it cannot, or when the call that pins it is refused); destruction ends the
// worker and waits for it.
class LibraryWorker {
  public:
    explicit LibraryWorker(int cpu = -1, SrvcMessageHandler handler = nullptr);
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    bool Ready() const { return context_ != 0; }
    DWORD Context() const { return context_; }
    HWND Window() const { return window_; }

    // Marshals function(first, second) onto the worker; SRVC_OK once queued.
    SrvcResult Post(SrvcCallProc function, UINT_PTR first, UINT_PTR second) const;
    // Runs function(first, second) on the worker and waits until it has run; false when the
    // call was refused for good (PostUntilAccepted), and so never ran.
    [[nodiscard]] bool RunOn(SrvcCallProc function, UINT_PTR first, UINT_PTR second) const;
    // One cross-thread send to the worker's context, answered by its handler.
    SrvcResult Send(UINT message, WPARAM wParam, LPARAM lParam) const;

  private:
    DWORD context_ = 0;
    HWND window_ = nullptr;
};

}  // namespace vkbbench

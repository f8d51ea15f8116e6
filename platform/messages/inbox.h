// Inbox: the posted messages of one thread's queue, and the owner's sleep.
//
// Thread affinity: any thread pushes; the owner thread alone takes, closes, reopens and
// sleeps. Producers take no lock and never wait for each other or for the owner.
//
// The messages lie in slots, 64 to a segment; the segments of a queue are found through a
// ring of 256 entries, so a message's place follows from its ticket alone (segment
// ticket / 64, entry segment % 256, slot ticket % 64) and the owner reads the slots in
// order, one after the other, instead of chasing pointers written on other cores.
//
// The protocol, for a producer (Push):
//   1. Refuse at once if the inbox is closed.
//   2. Read the tail, the next ticket (for writing, see Push). Refuse if the messages
//      waiting (tail less those the owner has taken out, `removed`) reach
//      VKB_POSTED_MESSAGE_LIMIT, and the tail is the same on a fresh look (the owner may
//      have just made room).
//   3. If the ticket's segment is not in the ring, install one (a spare, recycled, or new,
//      its slots cleared) with a compare-and-swap on its entry; an allocation that fails
//      refuses the post here, before anything is promised. (Usually the segment is in
//      place: the post halfway through the segment before installs the next one.)
//   4. Take the ticket with a compare-and-swap of the tail from t to t + 1, or go back to 2
//      with the tail seen. From here on the slot is the producer's and must be published.
//   5. Check, after the ticket, that the inbox is not closed and the target still lives (the
//      caller's check: the window's handle, the thread's id).
//   6. Write the message into the slot and publish it as a message, or, when step 5 failed,
//      publish it as void. The post is accepted only in the first case.
//   7. If the owner announced that it sleeps, wake it.
//
// For the owner (Take): read the slot at the head; a published message is taken (or
// dropped when its window is gone), a void slot skipped. An unpublished slot below the tail
// is a post between steps 4 and 6, a few instructions from its end: the owner waits for it,
// so every post that returned before a retrieval began is seen by it, in ticket order. When
// the head leaves a segment, the segment's entry is cleared and the segment kept as the
// spare for the next installation (or given to the recycler). Retrievals with a filter move
// the published slots into the owner's backlog (older than every slot) and search it.
//
// Why this holds:
// - Order: tickets are taken one at a time from one counter, so they follow the order in
//   which posts happened, across all producers; the owner reads in ticket order.
// - The limit: a ticket is taken only while tail - removed < VKB_POSTED_MESSAGE_LIMIT, and
//   the compare-and-swap makes that check and the ticket one step; void slots count until
//   the owner passes them. So never more than the limit wait, and a post is refused only
//   when the limit was reached on a fresh look.
// - The ring never wraps onto a live segment: removed never exceeds the head, so a ticket is
//   less than head + limit, at most 158 segments ahead of the head's; every segment behind
//   the head's has left the ring before `removed` shows its messages gone (the owner clears
//   the entry first, producers read `removed` before the entry).
// - A producer whose look at the tail was stale may install a segment into an entry whose
//   segment has already gone, and then lose its compare-and-swap: the clean segment waits
//   in the entry for the next segment that lands there, which uses it as its own.
// - Windows and threads that go: a destruction or an end first makes step 5 fail (with a
//   sequentially consistent store), then reads the tail and waits until every slot below it
//   is published (WaitForPostsInProgress). A post whose step 5 came before that store took
//   its ticket before the tail was read, so it is waited for and lies in the inbox, where
//   the owner can still reclaim or drop it; a later one sees the failure and voids its slot.
// - Sleep: the owner announces `waiting` and then reads the tail; a producer takes its
//   ticket and then reads `waiting`. All four are sequentially consistent, so either the
//   owner sees the ticket and stays up, or the producer sees the owner asleep and wakes it.
//
// Producers are lock-free: a compare-and-swap fails only because another producer's
// succeeded. The owner may wait for a producer that was preempted between its ticket and its
// slot, as it waited before for an announced post in progress.
//
// Lock-free, not behind the queue's mutex, for a measured reason: with eight producers
// posting to one worker, taking posts off the mutex took the library from 1.07 times to
// 2.37 times Asio's throughput. The mutex here serves the owner's sleep only (and, in the
// queue, sent messages and timers).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/messages/reserved_array.h"
#include "platform/messages/spin_wait.h"
#include "vkbplatform.h"

namespace vkbplatform {

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct MessageFilter {
    HWND hwnd;
    UINT min;
    UINT max;

    bool Everything() const { return hwnd == nullptr && min == 0 && max == 0; }
    bool Matches(const PostedMessage& posted) const {
        if (hwnd != nullptr && posted.hwnd != hwnd) {
            return false;
        }
        return (min == 0 && max == 0) || (posted.message >= min && posted.message <= max);
    }
};

class Inbox {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr unsigned kSegmentSlots = 64;
    static constexpr unsigned kRingSegments = 256;
    static_assert(kRingSegments >= VKB_POSTED_MESSAGE_LIMIT / kSegmentSlots + 2,
                  "a ticket must never reach the ring entry of the head's segment");

    Inbox();
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // Any thread. Pushes a posted message unless the inbox is closed or full, a segment
    // cannot be had, or `stillValid()` (asked after the ticket) says the target is gone.
    template <class Check>
    bool Push(const PostedMessage& posted, Check stillValid);

    // Owner only. The oldest message that the filter takes; with `remove` it leaves the
    // inbox. Messages whose window is gone (`gone(hwnd)`) are dropped on the way, unless the
    // filter names that very handle.
    template <class Gone>
    bool Take(const MessageFilter& filter, bool remove, PostedMessage* found, Gone gone);

    // Owner only: whether the head slot has been published, a cheap look for a spinning owner
    // (the producer of the next post writes that slot in any case). Before the head's segment
    // is installed, whether a post has taken a ticket.
    bool HeadPublished();

    // Owner only: whether no post has taken a ticket since the owner last read the slots (the
    // backlog holds only what the last retrievals passed over). Sequentially consistent, for
    // the sleep handshake.
    bool NothingNew() const;

    // Owner only, after making the posts' checks fail: returns once every post that took
    // its ticket before has published its slot.
    void WaitForPostsInProgress();

    // Owner only. Close: refuses later posts, waits for those in progress and drops every
    // message. Reopen: takes posts again (a queue reused for a new thread).
    void Close();
    void Reopen();
    // Owner only, once when the queue is made: room for every message the backlog may hold,
    // so that retrievals never allocate. False when memory runs out.
    bool Reserve();

    // Owner only, under `mutex` (held by `hold`): sleeps until a producer or another waker
    // wakes it, or until `due`. With `forPosts`, returns at once if a post came in, and every
    // post that comes in during the sleep ends it; without, only a waker that wants this
    // thread (an answer to its send) ends it, though posts may too.
    void SleepUntil(std::unique_lock<std::mutex>& hold, std::optional<Clock::time_point> due,
                    bool forPosts = true);

    // Any thread, under `mutex`: whether the owner sleeps; if so it is marked awake and the
    // caller notifies `wake` after unlocking.
    bool TakeWaiter() { return waiting_.exchange(false, std::memory_order_seq_cst); }
    // Any thread, not under `mutex`: wakes the owner if it sleeps.
    void Wake();

    // The owner's sleep. The queue also guards its sent messages and timers with `mutex`.
    std::mutex mutex;
    std::condition_variable wake;

    // The calling thread's end (thread_end.h): segments it still holds for reuse are freed.
    friend void EndSegmentCache();

  private:
    enum SlotState : uint32_t { kFree = 0, kMessage = 1, kVoid = 2 };
    struct Slot {
        std::atomic<uint32_t> state;
        UINT message;
        HWND hwnd;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct alignas(64) Segment {
        Slot slots[kSegmentSlots];
    };

    static Segment* MakeSegment();
    static void FreeSegment(Segment* segment);
    std::atomic<Segment*>& EntryOf(uint64_t ticket) {
        return ring_[(ticket / kSegmentSlots) % kRingSegments];
    }
    bool Install(std::atomic<Segment*>& entry);
    bool Full(uint64_t tail) const;

    static constexpr unsigned kPrefetchAhead = 4;
    static constexpr uint64_t kHintEvery = 256;

    // Owner side.
    Slot* HeadSlot();  // null while no post has reached the head's segment
    void Advance();    // the head slot was taken or skipped
    void CountRemoved();
    Slot& WaitPublished(uint64_t ticket);  // a ticket already taken
    void DrainToBacklog();
    template <class Gone>
    bool ScanBacklog(size_t from, const MessageFilter& filter, bool remove, PostedMessage* found,
                     Gone gone);
    void RemoveFromBacklog(size_t index);

    // Producers' side. The tail, which every post takes in turn, has a line of its own: what
    // every post only reads lies on lines that change seldom, so that reading them costs no
    // transfer from the producer that took the last ticket.
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> removedHint_{0};  // a recent `removed_`, never above it
    std::atomic<bool> closed_{false};
    alignas(64) std::atomic<bool> waiting_{false};  // the owner sleeps; changed under mutex
    alignas(64) std::atomic<Segment*> spare_{nullptr};
    std::atomic<Segment*> ring_[kRingSegments] = {};

    // Owner's side.
    alignas(64) std::atomic<uint64_t> removed_{0};  // messages taken out or voided, ever
    uint64_t head_ = 0;                             // ticket of the head slot
    uint64_t tailSeen_ = 0;                         // the tail when the owner last read it
    Segment* headSegment_ = nullptr;                // the head's segment, once seen
    ReservedArray<PostedMessage> backlog_;          // older than every slot
    size_t backlogHead_ = 0;
};

template <class Check>
bool Inbox::Push(const PostedMessage& posted, Check stillValid) {
    if (closed_.load(std::memory_order_acquire)) {
        return false;
    }
    // The tail is read with a read-modify-write that adds nothing: it brings the line for
    // writing, so that the compare-and-swap a few instructions later finds it still here and
    // succeeds. The tail's line is what every post takes in turn, so its transfers bound
    // what eight producers reach together: with the ticket after the thread's last one as
    // the first try (the failed compare-and-swap then doing the read), eight producers
    // failed about 1.7 compare-and-swaps per ticket; after this read, about 0.1.
    uint64_t ticket = tail_.fetch_add(0, std::memory_order_seq_cst);
    while (true) {
        if (Full(ticket)) {
            uint64_t again = tail_.load(std::memory_order_seq_cst);
            if (again == ticket) {
                return false;
            }
            ticket = again;
            continue;
        }
        std::atomic<Segment*>& entry = EntryOf(ticket);
        if (entry.load(std::memory_order_acquire) == nullptr && !Install(entry)) {
            return false;
        }
        if (tail_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_seq_cst)) {
            break;
        }
        // Another producer took the ticket: let the line settle before the next try, so that
        // producers in a crowd do not take it from each other without end.
        CpuRelax();
    }
    // The slot is this producer's now, and published below whatever happens.
    Slot& slot = EntryOf(ticket).load(std::memory_order_acquire)->slots[ticket % kSegmentSlots];
    bool valid = !closed_.load(std::memory_order_seq_cst) && stillValid();
    if (valid) {
        slot.message = posted.message;
        slot.hwnd = posted.hwnd;
        slot.wParam = posted.wParam;
        slot.lParam = posted.lParam;
    }
    // From here the message belongs to the inbox's owner.
    slot.state.store(valid ? kMessage : kVoid, std::memory_order_release);
    // The post halfway through a segment installs the next one, so that the producers that
    // reach it find it in place instead of all racing to install it (step 3 stays for the
    // rare post that comes first all the same).
    if (ticket % kSegmentSlots == kSegmentSlots / 2) {
        std::atomic<Segment*>& next = EntryOf(ticket + kSegmentSlots);
        if (next.load(std::memory_order_relaxed) == nullptr) {
            Install(next);
        }
    }
    if (waiting_.load(std::memory_order_seq_cst)) {
        Wake();
    }
    return valid;
}

template <class Gone>
bool Inbox::ScanBacklog(size_t from, const MessageFilter& filter, bool remove, PostedMessage* found,
                        Gone gone) {
    size_t index = from < backlogHead_ ? backlogHead_ : from;
    while (index < backlog_.size()) {
        const PostedMessage& posted = backlog_[index];
        if (posted.hwnd != nullptr && posted.hwnd != filter.hwnd && gone(posted.hwnd)) {
            bool atHead = index == backlogHead_;
            RemoveFromBacklog(index);
            index += atHead ? 1 : 0;
            continue;
        }
        if (filter.Matches(posted)) {
            *found = posted;
            if (remove) {
                RemoveFromBacklog(index);
            }
            return true;
        }
        ++index;
    }
    return false;
}

template <class Gone>
bool Inbox::Take(const MessageFilter& filter, bool remove, PostedMessage* found, Gone gone) {
    if (backlogHead_ < backlog_.size() && ScanBacklog(backlogHead_, filter, remove, found, gone)) {
        return true;
    }
    if (!filter.Everything()) {
        size_t from = backlog_.size();
        DrainToBacklog();
        return ScanBacklog(from, filter, remove, found, gone);
    }
    // The backlog is empty: read the slots in place.
    while (true) {
        Slot* head = HeadSlot();
        uint32_t state = head == nullptr ? kFree : head->state.load(std::memory_order_acquire);
        if (state == kFree) {
            // The tail is read only when the owner has caught up with the last one it read.
            if (head_ >= tailSeen_) {
                tailSeen_ = tail_.load(std::memory_order_acquire);
            }
            if (tailSeen_ == head_) {
                // Written only when it changes: every post reads the line.
                uint64_t removed = removed_.load(std::memory_order_relaxed);
                if (removedHint_.load(std::memory_order_relaxed) != removed) {
                    removedHint_.store(removed, std::memory_order_release);
                }
                return false;
            }
            // A post between its ticket and its slot's publication.
            WaitPublished(head_);
            head = HeadSlot();
            state = head->state.load(std::memory_order_acquire);
        }
        if (state == kMessage) {
            // The record a message carries is often what its handler reads first: fetch it
            // for the message a few slots ahead while this one runs.
            unsigned place = static_cast<unsigned>(head_ % kSegmentSlots) + kPrefetchAhead;
            if (place < kSegmentSlots) {
                const Slot& ahead = headSegment_->slots[place];
                if (ahead.state.load(std::memory_order_acquire) == kMessage) {
                    __builtin_prefetch(reinterpret_cast<const void*>(ahead.lParam));
                }
            }
            PostedMessage posted{head->hwnd, head->message, head->wParam, head->lParam};
            if (posted.hwnd == nullptr || !gone(posted.hwnd)) {
                *found = posted;
                if (remove) {
                    Advance();
                    CountRemoved();
                }
                return true;
            }
        }
        // A void slot, or the message of a window that is gone.
        Advance();
        CountRemoved();
    }
}

}  // namespace vkbplatform

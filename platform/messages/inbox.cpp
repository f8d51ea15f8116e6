// The inbox's storage and the owner's side of its protocol (inbox.h): segments made, recycled
// and freed, the backlog that keeps what a filtered retrieval passes over, closing and
// reopening for the queue's next thread, and the owner's sleep and its wake-up.
#include "platform/messages/inbox.h"

#include <thread>

#include "common/bundle_recycler.h"
#include "platform/messages/spin_wait.h"
#include "platform/thread_end.h"

namespace vkbplatform {

namespace {

struct SegmentHooks {
    static void OnThreadHolds() { WatchThreadEnd(); }
};

}  // namespace

// Segments go from the owner that leaves them to the producer that installs one next: first
// through the queue's spare, then through the recycler, a bundle of one at a time, so that no
// thread keeps segments for itself.
template <class Segment>
using SegmentRecycler = BundleRecycler<Segment, 1, SegmentHooks>;

Inbox::Inbox() = default;

Inbox::~Inbox() {
    for (auto& entry : ring_) {
        FreeSegment(entry.exchange(nullptr));
    }
    FreeSegment(spare_.exchange(nullptr));
}

Inbox::Segment* Inbox::MakeSegment() {
    void* storage = SegmentRecycler<Segment>::Take();
    return storage == nullptr ? nullptr : new (storage) Segment;
}

void Inbox::FreeSegment(Segment* segment) {
    if (segment != nullptr) {
        segment->~Segment();
        SegmentRecycler<Segment>::Give(segment);
    }
}

bool Inbox::Reserve() {
    return backlog_.Reserve(VKB_POSTED_MESSAGE_LIMIT);
}

bool Inbox::Full(uint64_t tail) const {
    if (tail - removedHint_.load(std::memory_order_acquire) < VKB_POSTED_MESSAGE_LIMIT) {
        return false;
    }
    return tail - removed_.load(std::memory_order_acquire) >= VKB_POSTED_MESSAGE_LIMIT;
}

bool Inbox::Install(std::atomic<Segment*>& entry) {
    Segment* segment = spare_.exchange(nullptr, std::memory_order_acquire);
    if (segment == nullptr) {
        segment = MakeSegment();
        if (segment == nullptr) {
            return false;
        }
    }
    for (Slot& slot : segment->slots) {
        slot.state.store(kFree, std::memory_order_relaxed);
    }
    Segment* none = nullptr;
    // Released with its cleared slots to every producer and the owner that load the entry.
    if (!entry.compare_exchange_strong(none, segment, std::memory_order_acq_rel)) {
        // Another producer installed one first.
        FreeSegment(spare_.exchange(segment, std::memory_order_acq_rel));
    }
    return true;
}

Inbox::Slot* Inbox::HeadSlot() {
    if (headSegment_ == nullptr) {
        headSegment_ = EntryOf(head_).load(std::memory_order_acquire);
        if (headSegment_ == nullptr) {
            return nullptr;
        }
    }
    return &headSegment_->slots[head_ % kSegmentSlots];
}

void Inbox::Advance() {
    if (headSegment_ == nullptr) {
        HeadSlot();  // the head slot was published, so its segment is in the ring
    }
    ++head_;
    if (head_ % kSegmentSlots != 0) {
        return;
    }
    // The head left its segment: out of the ring before `removed_` shows its messages gone
    // (see the ring's bound), and kept as the spare for the next installation.
    EntryOf(head_ - 1).store(nullptr, std::memory_order_release);
    FreeSegment(spare_.exchange(std::exchange(headSegment_, nullptr), std::memory_order_acq_rel));
}

void Inbox::CountRemoved() {
    uint64_t removed = removed_.load(std::memory_order_relaxed) + 1;
    removed_.store(removed, std::memory_order_release);
    if (removed % kHintEvery == 0) {
        removedHint_.store(removed, std::memory_order_release);
    }
}

Inbox::Slot& Inbox::WaitPublished(uint64_t ticket) {
    // The ticket's segment was installed before the ticket was taken.
    Segment* segment = EntryOf(ticket).load(std::memory_order_acquire);
    Slot& slot = segment->slots[ticket % kSegmentSlots];
    for (unsigned spins = 0; slot.state.load(std::memory_order_acquire) == kFree; ++spins) {
        if (spins < 64) {
            CpuRelax();
        } else {
            std::this_thread::yield();  // the producer was preempted in the middle of its post
        }
    }
    return slot;
}

void Inbox::RemoveFromBacklog(size_t index) {
    if (index == backlogHead_) {
        ++backlogHead_;
    } else {
        backlog_.Erase(index, 1);
    }
    CountRemoved();
    if (backlogHead_ == backlog_.size()) {
        backlog_.Clear();
        backlogHead_ = 0;
    }
}

void Inbox::DrainToBacklog() {
    // Taken messages go first, so that the backlog never holds more than the messages
    // waiting, which the limit bounds: the room reserved is always enough.
    backlog_.Erase(0, backlogHead_);
    backlogHead_ = 0;
    uint64_t tail = tail_.load(std::memory_order_acquire);
    while (head_ < tail) {
        Slot& slot = WaitPublished(head_);
        if (slot.state.load(std::memory_order_acquire) == kMessage) {
            if (!backlog_.PushBack(
                    PostedMessage{slot.hwnd, slot.message, slot.wParam, slot.lParam})) {
                return;  // never: the room is the limit; the rest stays in the slots, newer
            }
        } else {
            CountRemoved();
        }
        Advance();
    }
}

bool Inbox::HeadPublished() {
    if (backlogHead_ < backlog_.size()) {
        return true;
    }
    Slot* head = HeadSlot();
    return head == nullptr ? !NothingNew() : head->state.load(std::memory_order_acquire) != kFree;
}

bool Inbox::NothingNew() const {
    return tail_.load(std::memory_order_seq_cst) == head_;
}

void Inbox::WaitForPostsInProgress() {
    uint64_t tail = tail_.load(std::memory_order_seq_cst);
    for (uint64_t ticket = head_; ticket < tail; ++ticket) {
        WaitPublished(ticket);
    }
}

void Inbox::Close() {
    closed_.store(true, std::memory_order_seq_cst);
    // Nothing that got in is delivered, and the slots go back with their segments: the loop
    // waits for each post in progress below the tail as it passes its slot.
    uint64_t tail = tail_.load(std::memory_order_seq_cst);
    while (head_ < tail) {
        WaitPublished(head_);
        Advance();
        CountRemoved();
    }
    for (size_t index = backlogHead_; index < backlog_.size(); ++index) {
        CountRemoved();
    }
    backlog_.Clear();
    backlogHead_ = 0;
    removedHint_.store(removed_.load(std::memory_order_relaxed), std::memory_order_release);
}

void EndSegmentCache() {
    SegmentRecycler<Inbox::Segment>::EndThread();
}

void Inbox::Reopen() {
    waiting_.store(false, std::memory_order_relaxed);
    closed_.store(false, std::memory_order_seq_cst);
}

void Inbox::SleepUntil(std::unique_lock<std::mutex>& hold, std::optional<Clock::time_point> due,
                       bool forPosts) {
    // Announced before the last look at the tail: a producer that takes a ticket after that
    // look sees the flag and wakes this thread (both sides sequentially consistent).
    waiting_.store(true, std::memory_order_seq_cst);
    if (forPosts && !NothingNew()) {
        waiting_.store(false, std::memory_order_relaxed);
        return;
    }
    if (due) {
        wake.wait_until(hold, *due);
    } else {
        wake.wait(hold);
    }
    waiting_.store(false, std::memory_order_relaxed);
}

void Inbox::Wake() {
    bool sleeping = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        sleeping = TakeWaiter();
    }
    if (sleeping) {
        wake.notify_one();
    }
}

}  // namespace vkbplatform

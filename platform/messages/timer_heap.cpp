/*
 * Keeps timers in a four-ary heap whose root is the earliest due. Push and Update restore the
 * order by sifting, while Remove only blanks an entry, which Top or Rebuild drops later. Each move
 * goes through Place, which keeps timer->place true; Remove and Update rely on it to find their
 * entry.
 */
#include "platform/messages/timer_heap.h"

namespace vkbplatform {

namespace {

// Dead entries are cleared out once there are more than this many and more than live ones.
constexpr size_t kDeadBeforeRebuild = 64;

}  // namespace

ThreadTimer* TimerHeap::Top() {
    while (size_ > 0 && At(0).timer == nullptr) {
        dead_ -= 1;
        RemoveAt(0);
    }
    return size_ == 0 ? nullptr : At(0).timer;
}

void TimerHeap::Push(ThreadTimer* timer) {
    // Entry 1 lies at place 4, in group 1, so the second push adds a group. Growing before size_
    // changes leaves the heap intact if the allocation throws.
    if ((size_ + kArity - 1) / kArity >= groups_.size()) {
        groups_.emplace_back();
    }
    size_ += 1;
    Place(size_ - 1, Entry{timer->due, timer});
    SiftUp(size_ - 1);
}

void TimerHeap::Remove(ThreadTimer* timer) {
    // The due time stays, so the heap order still holds around the dead entry.
    At(timer->place).timer = nullptr;
    dead_ += 1;
    // Of 200 entries, the 101st death triggers the rebuild; of 100, the 65th.
    if (dead_ > kDeadBeforeRebuild && dead_ * 2 > size_) {
        Rebuild();
    }
}

void TimerHeap::Update(ThreadTimer* timer) {
    At(timer->place).due = timer->due;
    // At most one of the two sifts moves the entry; place is read afresh for the second.
    SiftUp(timer->place);
    SiftDown(timer->place);
}

void TimerHeap::RemoveAt(size_t index) {
    Entry last = At(size_ - 1);
    size_ -= 1;
    if (index < size_) {
        Place(index, last);
        SiftUp(index);
        SiftDown(last.timer != nullptr ? last.timer->place : index);
    }
    DropSpareGroups();
}

void TimerHeap::DropSpareGroups() {
    // Keeps one spare group, so that a start right after a kill needs no allocation.
    while (groups_.size() > (size_ + kArity - 1) / kArity + 2) {
        groups_.pop_back();
    }
}

void TimerHeap::Rebuild() {
    size_t live = 0;
    for (size_t index = 0; index < size_; ++index) {
        if (At(index).timer != nullptr) {
            // live never passes index, so no unread entry is overwritten.
            Place(live++, At(index));
        }
    }
    size_ = live;
    dead_ = 0;
    // Parents are sifted from the last one back to the root, so each finds the heaps below it
    // already ordered.
    for (size_t index = size_ / kArity + 1; index-- > 0;) {
        if (index < size_) {
            SiftDown(index);
        }
    }
    DropSpareGroups();
}

void TimerHeap::SiftUp(size_t index) {
    Entry entry = At(index);
    while (index > 0) {
        size_t parent = (index - 1) / kArity;
        if (!(entry.due < At(parent).due)) {
            break;
        }
        Place(index, At(parent));
        index = parent;
    }
    Place(index, entry);
}

void TimerHeap::SiftDown(size_t index) {
    Entry entry = At(index);
    while (true) {
        size_t first = kArity * index + 1;
        if (first >= size_) {
            break;
        }
        // The last group may be partly filled: with 8 entries, node 1 has children 5 to 7.
        size_t end = first + kArity < size_ ? first + kArity : size_;
        size_t earliest = first;
        for (size_t child = first + 1; child < end; ++child) {
            if (At(child).due < At(earliest).due) {
                earliest = child;
            }
        }
        if (!(At(earliest).due < entry.due)) {
            break;
        }
        Place(index, At(earliest));
        index = earliest;
    }
    Place(index, entry);
}

}  // namespace vkbplatform

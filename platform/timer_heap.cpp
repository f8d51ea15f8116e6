#include "platform/timer_heap.h"

void TimerHeap::Push(ThreadTimer* timer) {
    if ((size_ + kArity - 1) / kArity >= groups_.size()) {
        groups_.emplace_back();
    }
    size_ += 1;
    Place(size_ - 1, Entry{timer->due, timer});
    SiftUp(size_ - 1);
}

void TimerHeap::Remove(ThreadTimer* timer) {
    size_t index = timer->place;
    Entry last = At(size_ - 1);
    size_ -= 1;
    if (index < size_) {
        Place(index, last);
        SiftUp(index);
        SiftDown(last.timer->place);
    }
    // Keeps one spare group, so that a start right after a kill needs no allocation.
    if (groups_.size() > (size_ + kArity - 1) / kArity + 2) {
        groups_.pop_back();
    }
}

void TimerHeap::Update(ThreadTimer* timer) {
    At(timer->place).due = timer->due;
    SiftUp(timer->place);
    SiftDown(timer->place);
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

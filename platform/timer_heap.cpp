#include "platform/timer_heap.h"

#include <utility>

void TimerHeap::Push(ThreadTimer* timer) {
    heap_.push_back(timer);
    timer->place = heap_.size() - 1;
    SiftUp(timer->place);
}

void TimerHeap::Remove(ThreadTimer* timer) {
    size_t index = timer->place;
    ThreadTimer* last = heap_.back();
    heap_.pop_back();
    if (index < heap_.size()) {
        Place(index, last);
        SiftUp(index);
        SiftDown(last->place);
    }
}

void TimerHeap::Update(ThreadTimer* timer) {
    SiftUp(timer->place);
    SiftDown(timer->place);
}

std::vector<ThreadTimer*> TimerHeap::TakeAll() { return std::exchange(heap_, {}); }

void TimerHeap::SiftUp(size_t index) {
    ThreadTimer* timer = heap_[index];
    while (index > 0) {
        size_t parent = (index - 1) / 2;
        if (!(timer->due < heap_[parent]->due)) {
            break;
        }
        Place(index, heap_[parent]);
        index = parent;
    }
    Place(index, timer);
}

void TimerHeap::SiftDown(size_t index) {
    ThreadTimer* timer = heap_[index];
    size_t size = heap_.size();
    while (true) {
        size_t child = 2 * index + 1;
        if (child >= size) {
            break;
        }
        if (child + 1 < size && heap_[child + 1]->due < heap_[child]->due) {
            ++child;
        }
        if (!(heap_[child]->due < timer->due)) {
            break;
        }
        Place(index, heap_[child]);
        index = child;
    }
    Place(index, timer);
}

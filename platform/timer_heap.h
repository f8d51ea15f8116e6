// TimerHeap: the running thread timers of one queue, ordered by due time, with starts,
// kills and re-arms in O(log n). Entries know their place in the heap.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "vkbplatform.h"

struct MessageQueue;

struct ThreadTimer {
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    std::chrono::steady_clock::time_point due;
    std::chrono::milliseconds elapse{0};
    MessageQueue* queue = nullptr;  // the owner's queue; null once the owner thread has ended
    size_t place = 0;               // index in the heap
};

class TimerHeap {
public:
    bool Empty() const { return heap_.empty(); }
    ThreadTimer* Top() const { return heap_.empty() ? nullptr : heap_.front(); }
    size_t Size() const { return heap_.size(); }

    void Push(ThreadTimer* timer);
    void Remove(ThreadTimer* timer);
    // Moves a timer already in the heap to its new due time.
    void Update(ThreadTimer* timer);
    // Empties the heap and returns what it held.
    std::vector<ThreadTimer*> TakeAll();

private:
    std::vector<ThreadTimer*> heap_;

    void Place(size_t index, ThreadTimer* timer) {
        heap_[index] = timer;
        timer->place = index;
    }
    void SiftUp(size_t index);
    void SiftDown(size_t index);
};

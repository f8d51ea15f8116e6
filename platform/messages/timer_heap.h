// TimerHeap: the running thread timers of one queue, ordered by due time, with starts and
// re-arms in O(log n) and kills in O(1). Entries know their place in the heap.
//
// The heap is four-ary and keeps each timer's due time beside its pointer, so that sifting
// compares entries that lie side by side (the four children of a node share a cache line)
// instead of following a pointer to every timer it passes: a queue may hold a great many
// timers, and a start or a kill should not cost a cache miss per level.
//
// A kill only marks its entry dead (the timer may be freed at once): a dead entry is
// dropped when it comes to the top, and the heap is rebuilt without its dead entries once
// they outnumber the live ones, so that they never take more than the live ones' room.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vkbplatform.h"

namespace vkbplatform {

struct MessageQueue;

struct ThreadTimer {
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    std::chrono::steady_clock::time_point due;
    std::chrono::milliseconds elapse{0};
    MessageQueue* queue = nullptr;    // the owner's queue; null once the owner thread has ended
    uint32_t place = 0;               // index in the heap
    ThreadTimer* nextById = nullptr;  // the next timer of its bucket in the directory's index
};

class TimerHeap {
  public:
    // Whether the heap holds no entry, dead or alive.
    bool Empty() const { return size_ == 0; }
    // The earliest live timer, or null; drops the dead entries on top.
    ThreadTimer* Top();

    // May throw std::bad_alloc, leaving the heap as it was.
    void Push(ThreadTimer* timer);
    // From here on the heap no longer refers to the timer.
    void Remove(ThreadTimer* timer);
    // Moves a timer already in the heap to its new due time (timer->due).
    void Update(ThreadTimer* timer);
    // Empties the heap, handing each timer it held to visit(ThreadTimer*).
    template <class Visit>
    void TakeAll(Visit visit) {
        for (size_t index = 0; index < size_; ++index) {
            if (At(index).timer != nullptr) {
                visit(At(index).timer);
            }
        }
        groups_.clear();
        groups_.shrink_to_fit();
        size_ = 0;
        dead_ = 0;
    }

  private:
    struct Entry {
        std::chrono::steady_clock::time_point due;  // a copy of timer->due
        ThreadTimer* timer;                         // null once the timer was killed
    };
    static constexpr size_t kArity = 4;
    // Entry n is stored at place n + kArity - 1, so that the children of every entry, places
    // kArity * (n + 1) and on, fill exactly one group, one cache line.
    struct alignas(64) Group {
        Entry entries[kArity];
    };
    static_assert(sizeof(Group) == 64);

    std::vector<Group> groups_;
    size_t size_ = 0;  // entries, dead ones included
    size_t dead_ = 0;

    Entry& At(size_t index) {
        size_t place = index + kArity - 1;
        return groups_[place / kArity].entries[place % kArity];
    }
    const Entry& At(size_t index) const {
        size_t place = index + kArity - 1;
        return groups_[place / kArity].entries[place % kArity];
    }
    void Place(size_t index, const Entry& entry) {
        At(index) = entry;
        if (entry.timer != nullptr) {
            entry.timer->place = static_cast<uint32_t>(index);
        }
    }
    void SiftUp(size_t index);
    void SiftDown(size_t index);
    // Takes the last entry out, to refill the place of one that goes (or not, if it was
    // the last).
    void RemoveAt(size_t index);
    void DropSpareGroups();
    // Packs the live entries and orders them anew.
    void Rebuild();
};

}  // namespace vkbplatform

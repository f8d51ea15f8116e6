// TimerIndex: the running thread timers of the process by id, for SetTimer, KillTimer and the
// check at dispatch. A hash table with a chain per bucket, threaded through the timers
// (ThreadTimer::nextById), and at least as many buckets as timers. Ids come from one counter
// and a bucket is the id's low bits, so the live timers mostly have a bucket each, and a run
// of starts or kills walks the buckets in order. The index refers to the timers and owns
// none.
//
// Not synchronised: used under the timer directory's mutex.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/timer_heap.h"

class TimerIndex {
  public:
    // The timer with this id, or null.
    ThreadTimer* Find(UINT_PTR id) const {
        if (buckets_.empty()) {
            return nullptr;
        }
        ThreadTimer* timer = buckets_[BucketOf(id)];
        while (timer != nullptr && timer->id != id) {
            timer = timer->nextById;
        }
        return timer;
    }

    // Lists a timer whose id is not listed yet. False when more buckets are needed and
    // cannot be had (the index is left as it was).
    bool Insert(ThreadTimer* timer) {
        if (count_ >= buckets_.size() && !Grow()) {
            return false;
        }
        ThreadTimer*& bucket = buckets_[BucketOf(timer->id)];
        timer->nextById = bucket;
        bucket = timer;
        ++count_;
        return true;
    }

    // Unlists a listed timer.
    void Erase(ThreadTimer* timer) {
        ThreadTimer** place = &buckets_[BucketOf(timer->id)];
        while (*place != timer) {
            place = &(*place)->nextById;
        }
        *place = timer->nextById;
        timer->nextById = nullptr;
        --count_;
    }

    size_t Size() const { return count_; }

  private:
    std::vector<ThreadTimer*> buckets_;  // a power of two in size, or empty
    size_t count_ = 0;

    size_t BucketOf(UINT_PTR id) const { return static_cast<size_t>(id) & (buckets_.size() - 1); }

    bool Grow() {
        std::vector<ThreadTimer*> old;
        try {
            old.assign(buckets_.empty() ? 64 : buckets_.size() * 2, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        old.swap(buckets_);
        for (ThreadTimer* timer : old) {
            while (timer != nullptr) {
                ThreadTimer* next = timer->nextById;
                ThreadTimer*& bucket = buckets_[BucketOf(timer->id)];
                timer->nextById = bucket;
                bucket = timer;
                timer = next;
            }
        }
        return true;
    }
};

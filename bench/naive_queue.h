// The naive cross-thread call queue, a baseline of the marshalling measures: one mutex, one
// condition variable, a deque of call records held by value, a notify on every push, and a
// consumer that takes one record per lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "vkbcore.h"

namespace vkbbench {

class NaiveCallQueue {
  public:
    void Push(SrvcCallProc function, UINT_PTR first, UINT_PTR second) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            calls_.push_back(Call{function, first, second});
        }
        ready_.notify_one();
    }

    // The consumer's loop; returns once Stop was called and the queue is empty.
    void Run() {
        while (true) {
            std::unique_lock<std::mutex> hold(mutex_);
            ready_.wait(hold, [this] { return !calls_.empty() || stopping_; });
            if (calls_.empty()) {
                return;
            }
            Call call = calls_.front();
            calls_.pop_front();
            hold.unlock();
            call.function(call.first, call.second);
        }
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        ready_.notify_one();
    }

  private:
    struct Call {
        SrvcCallProc function;
        UINT_PTR first;
        UINT_PTR second;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Call> calls_;
    bool stopping_ = false;
};

}  // namespace vkbbench

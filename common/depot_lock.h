// DepotLock: the lock of a depot kept in static storage, which must be constant-initialised
// and trivially destructible (nothing of it may run at the end of the program). Where the
// standard mutex is so (the GNU C library's), it is the standard mutex; where it is not (the
// Windows toolchain's mutex has a destructor), a spin lock that yields, which is enough for
// the few pointer copies that a depot does under its lock.
//
// Only the standard library is used.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

class DepotSpinLock {
  public:
    constexpr DepotSpinLock() = default;
    DepotSpinLock(const DepotSpinLock&) = delete;
    DepotSpinLock& operator=(const DepotSpinLock&) = delete;

    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    void unlock() { held_.clear(std::memory_order_release); }

  private:
    std::atomic_flag held_;
};

using DepotLock =
    std::conditional_t<std::is_trivially_destructible_v<std::mutex>, std::mutex, DepotSpinLock>;
static_assert(std::is_trivially_destructible_v<DepotLock>);

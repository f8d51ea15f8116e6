// PerProcess<T>: the one instance of T in this process, which a forked child replaces with
// an instance of its own: the parent's may be locked there by a thread that does not exist.
//
// T is made as T(parent), parent being the instance it replaces in a child (null for the
// first); it keeps the parent reachable (abandoned, never destroyed) and takes over from it
// what the child may keep. Instances are never destroyed: profile calls may come from code
// that runs during process exit.
#pragma once

#include <pthread.h>

#include <atomic>

namespace vkbplatform {

template <typename T>
class PerProcess {
  public:
    static T& Instance() {
        static const bool made = [] {
            current_.store(new T(nullptr), std::memory_order_release);
            pthread_atfork(nullptr, nullptr, StartInChild);
            return true;
        }();
        (void)made;
        return *current_.load(std::memory_order_acquire);
    }

  private:
    // The child has one thread, this one, until it makes more.
    static void StartInChild() {
        current_.store(new T(current_.load(std::memory_order_relaxed)), std::memory_order_release);
    }

    static inline std::atomic<T*> current_{nullptr};
};

}  // namespace vkbplatform

// PerProcess<T>: the one instance of T in this process, which a forked child replaces with
// an instance of its own: the parent's may be locked there by a thread that does not exist.
//
// T is made as T(parent), parent being the instance it replaces in a child (null for the
// first); it keeps the parent reachable (abandoned, never destroyed) and takes over from it
// what the child may keep. Instances are never destroyed: profile calls may come from code
// that runs during process exit.
//
// The first instance is made by the first caller without a guarded static or any lock: a
// child forked while another thread is making it would otherwise wait for ever on a guard or
// lock that no thread of the child holds. The fork handler is registered when the library
// is loaded (one thread), so that every child, forked at any moment, starts over: it makes
// its own instance, or leaves the first to be made by its first caller.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace vkbplatform {

template <typename T>
class PerProcess {
  public:
    static T& Instance() {
        (void)kHandlerRegistered;  // instantiates the registration with the first use
        if (T* instance = current_.load(std::memory_order_acquire)) {
            return *instance;
        }
        if (!making_.exchange(true, std::memory_order_acq_rel)) {
            current_.store(new T(nullptr), std::memory_order_release);
            return *current_.load(std::memory_order_acquire);
        }
        // Another thread of this process is making the first instance; it finishes without
        // waiting for anything, so this wait ends.
        T* instance;
        while ((instance = current_.load(std::memory_order_acquire)) == nullptr) {
            sched_yield();
        }
        return *instance;
    }

  private:
    // The child has one thread, this one, until it makes more. A first instance that was
    // being made in the parent at the fork is not there: the child's first caller makes one.
    static void StartInChild() {
        T* parent = current_.load(std::memory_order_relaxed);
        if (parent == nullptr) {
            making_.store(false, std::memory_order_relaxed);
            return;
        }
        current_.store(new T(parent), std::memory_order_release);
    }

    static inline std::atomic<T*> current_{nullptr};
    static inline std::atomic<bool> making_{false};
    static inline const bool kHandlerRegistered =
        pthread_atfork(nullptr, nullptr, StartInChild) == 0;
};

}  // namespace vkbplatform

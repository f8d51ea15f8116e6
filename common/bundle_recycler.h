// BundleRecycler<T, kBundle>: storage for objects that one thread makes and another thread
// ends, recycled between threads in bundles, so that a steady stream of them costs no
// allocation at all.
//
// A record made on a posting thread and freed on the thread that runs it sends a plain
// new/delete pair through the allocator's slowest path: every block is freed into a thread
// that never allocates one. Here the thread that ends objects collects their storage in a
// bundle of its own and, once kBundle blocks are collected, hands the whole bundle to a
// shared depot (one lock per bundle); a making thread takes whole bundles from the depot and
// allocates only when the depot is empty. A thread uses only full bundles from the depot,
// never the blocks it collected itself. The depot holds at most kDepotBundles bundles and
// frees whatever comes beyond.
//
// Per-thread state. Each thread's two bundles (`ready`, blocks to hand out, and `collected`)
// live in a trivially destructible thread_local: the recycler registers no thread-exit
// destructor, because a destructor run at thread end cannot be ordered against the other
// clean-ups of the same thread (one of them may still give blocks back after it ran, and a
// thread-exit destructor in a dynamic library runs on storage already freed under some
// toolchains). Instead the user ends a thread's cache explicitly with EndThread, at a point
// of its own thread end that it writes down; from then on that thread's Take and Give go
// straight to the allocator. A user for whom a thread_local does not do (a library that
// must give its thread-local storage back at unload) keeps the cache itself: Hooks then has
// `template <class C> static C* PerThread()`, the calling thread's C, zeroed on first use and
// kept for the thread's life, or null for none. Hooks::OnThreadHolds() is called, on the thread,
// the first time the thread's cache comes to hold blocks, so that the user can arrange for that
// end.
//
// Only the standard library is used: the library and the platform stand-in both include
// this header, each for its own T.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "common/depot_lock.h"

// Fetches a line for writing: with the line's ownership, not a shared copy, so that a store
// to it need not ask the other cores again. The compiler's generic prefetch for writing is a
// plain read prefetch on x86 unless the target names the instruction; the instruction itself
// is a no-op hint on processors that lack it.
inline void PrefetchForWrite(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}

template <class T, unsigned kBundle, class Hooks, unsigned kDepotBundles = 64>
class BundleRecycler {
  public:
    BundleRecycler() = delete;

    // Raw storage for one T, uninitialised, or null when none is cached and memory runs out.
    // The caller constructs the T in it. Any thread.
    static void* Take() {
        (void)&Drain;  // instantiates the drain, which frees the depot's bundles at the end
        ThreadCache* mine = Mine();
        if (mine == nullptr) {
            return Allocate();
        }
        ThreadCache& cache = *mine;
        if (cache.readyCount == 0 && !cache.ended && TheDepot().Take(cache.ready)) {
            cache.readyCount = kBundle;
            Watch(cache);
            // The blocks were last touched on the thread that collected them: the first few
            // are fetched for writing now, and each Take fetches the one kAhead further on,
            // so that a block's line has come over by the time the caller fills it (a
            // transfer between distant cores takes several calls' time).
            for (unsigned ahead = 2; ahead <= kAhead; ++ahead) {
                PrefetchForWrite(cache.ready[kBundle - ahead]);
            }
        }
        if (cache.readyCount == 0) {
            return Allocate();
        }
        void* block = cache.ready[--cache.readyCount];
        if constexpr (kAhead != 0) {
            if (cache.readyCount >= kAhead) {
                PrefetchForWrite(cache.ready[cache.readyCount - kAhead]);
            }
        }
        return block;
    }

    // Takes back the storage of a T that the caller has destroyed. Any thread.
    static void Give(void* storage) {
        ThreadCache* mine = Mine();
        if (mine == nullptr || mine->ended) {
            Deallocate(storage);
            return;
        }
        ThreadCache& cache = *mine;
        Watch(cache);
        cache.collected[cache.collectedCount++] = storage;
        if (cache.collectedCount < kBundle) {
            return;
        }
        cache.collectedCount = 0;
        if (!TheDepot().Put(cache.collected)) {
            FreeBlocks(cache.collected, kBundle);
        }
    }

    // Frees storage that must not stay cached (for instance that of a record whose hand-off
    // failed, so that the failure leaves nothing allocated behind). Any thread.
    static void Free(void* storage) { Deallocate(storage); }

    // The calling thread is ending: its bundles are freed, and its later Take and Give go
    // straight to the allocator. Idempotent.
    static void EndThread() {
        ThreadCache* mine = Mine();
        if (mine == nullptr) {
            return;
        }
        ThreadCache& cache = *mine;
        cache.ended = true;
        FreeBlocks(cache.ready, std::exchange(cache.readyCount, 0));
        FreeBlocks(cache.collected, std::exchange(cache.collectedCount, 0));
    }

  private:
    static constexpr size_t kAlignment = alignof(T);
    // How many Takes ahead a block is fetched for writing.
    static constexpr unsigned kAhead = kBundle > 8 ? 8 : kBundle - 1;
    static constexpr bool kOverAligned = kAlignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    // A bundle is an array of block addresses, not a list threaded through the blocks: the
    // thread that takes it reads the addresses from consecutive lines instead of loading
    // each block, written on another core, to find the next.
    struct ThreadCache {
        void* ready[kBundle];
        void* collected[kBundle];
        unsigned readyCount;
        unsigned collectedCount;
        bool watched;  // Hooks::OnThreadHolds() was called for this thread
        bool ended;
    };
    static_assert(std::is_trivially_destructible_v<ThreadCache>);

    // Full bundles waiting for a making thread. Constant-initialised static storage with a
    // trivial destructor, so it is never destroyed: threads may still give blocks back while
    // the process ends. What it holds is freed by the drain below when the program or the
    // library that holds this recycler ends (a library unloaded and loaded again gets a new
    // depot, so nothing may stay behind in the old one).
    class Depot {
      public:
        constexpr Depot() = default;

        // Copies a bundle into `into`; false when the depot is empty.
        bool Take(void** into) {
            std::lock_guard<DepotLock> hold(mutex_);  // guards bundles_ and count_
            if (count_ == 0) {
                return false;
            }
            std::copy_n(bundles_[--count_], kBundle, into);
            return true;
        }
        // Keeps a copy of a full bundle; false when the depot is full and the caller must
        // free the blocks.
        bool Put(void* const* from) {
            std::lock_guard<DepotLock> hold(mutex_);
            if (count_ == kDepotBundles) {
                return false;
            }
            std::copy_n(from, kBundle, bundles_[count_++]);
            return true;
        }

        // Frees every block held. Bundles put afterwards are held again, and freed by no one
        // once the process ends, which is then harmless.
        void FreeAll() {
            std::lock_guard<DepotLock> hold(mutex_);
            for (; count_ > 0; --count_) {
                FreeBlocks(bundles_[count_ - 1], kBundle);
            }
        }

      private:
        DepotLock mutex_;
        void* bundles_[kDepotBundles][kBundle] = {};
        unsigned count_ = 0;
    };
    static_assert(std::is_trivially_destructible_v<Depot>);

    static Depot& TheDepot() {
        static constinit Depot depot;
        return depot;
    }

    // Its destructor runs at the end of the program, or when the library holding this
    // recycler is unloaded (no thread runs the library's code then). A user whose platform
    // stops the other threads wherever they were before the end of the process (inside the
    // depot's lock, or the allocator's) says through `static bool Hooks::MayFreeAtEnd()`
    // when nothing is to be freed.
    struct DepotDrain {
        ~DepotDrain() {
            if constexpr (requires { Hooks::MayFreeAtEnd(); }) {
                if (!Hooks::MayFreeAtEnd()) {
                    return;
                }
            }
            TheDepot().FreeAll();
        }
    };
    static inline DepotDrain Drain;

    static void Watch(ThreadCache& cache) {
        if (!cache.watched) {
            cache.watched = true;
            Hooks::OnThreadHolds();
        }
    }

    // The recycler's only allocation, out of line: the cold path, taken when no bundle is
    // cached, and the frame that valgrind's suppressions name in every build type
    // (examples/valgrind.supp). The fence after the call keeps the frame on the stack: with
    // nothing left to do after it, an optimised build makes the call a jump and the frame is
    // gone.
    [[gnu::noinline]] static void* Allocate() {
        void* block;
        if constexpr (kOverAligned) {
            block = ::operator new (sizeof(T), std::align_val_t{kAlignment}, std::nothrow);
        } else {
            block = ::operator new(sizeof(T), std::nothrow);
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return block;
    }

    static void Deallocate(void* storage) {
        if constexpr (kOverAligned) {
            ::operator delete (storage, std::align_val_t{kAlignment});
        } else {
            ::operator delete(storage);
        }
    }

    static void FreeBlocks(void* const* blocks, unsigned count) {
        for (unsigned n = 0; n < count; ++n) {
            Deallocate(blocks[n]);
        }
    }

    // The calling thread's cache, or null when it has none (then Take and Give go to the
    // allocator). The user keeps it where `Hooks::PerThread<ThreadCache>()` says, if Hooks
    // says (zero on a thread's first use, and the same storage for the thread's life); else
    // in a thread_local here.
    static ThreadCache* Mine() {
        if constexpr (requires { Hooks::template PerThread<ThreadCache>(); }) {
            return Hooks::template PerThread<ThreadCache>();
        } else {
            return &Cache;
        }
    }

    static inline thread_local ThreadCache Cache;
};

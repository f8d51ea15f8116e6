// The table of windows: every window of the process lives in one slot of a chunked array
// that only grows, so a slot found from a handle can be read by any thread at any time
// without a lock and without the risk of reading freed memory.
//
// A handle is the slot's index plus a generation count that changes each time the slot is
// reused; a slot's `handle` word holds the handle of the window living in it, or 0. Fields
// of a slot are published before its handle (release) and read after it (acquire); a reader
// that needs a consistent view of a window it does not own re-reads the handle afterwards.
// A send checks it again under the owner queue's mutex, since a window's handle word is
// cleared only under that mutex; a post checks it again after taking its ticket, and the
// destruction waits for the posts in progress (inbox.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vkbplatform.h"

namespace vkbplatform {

struct MessageQueue;
struct WindowClass;

constexpr int kWindowExtraWords = VKB_MAX_WINDOW_EXTRA / sizeof(LONG_PTR);

struct WindowSlot {
    std::atomic<uintptr_t> handle{0};
    std::atomic<DWORD> ownerThread{0};
    std::atomic<MessageQueue*> queue{nullptr};
    std::atomic<WNDPROC> proc{nullptr};
    std::atomic<WindowClass*> windowClass{nullptr};
    std::atomic<int> extraBytes{0};
    std::atomic<LONG_PTR> extra[kWindowExtraWords];
    // Owner thread only: set once DestroyWindow has begun.
    bool destroying = false;
    // Under WindowsMutex(): the slot's generation, bumped at each reuse.
    uintptr_t generation = 0;
    uintptr_t index = 0;  // fixed when the slot's chunk is made
};

// Guards the allocation of slots, the class table and class window counts. Taken before a
// queue's mutex when both are needed, never after.
std::mutex& WindowsMutex();

// The slot a handle names, whether or not its window still lives; null for a handle that
// names no slot. Lock-free.
WindowSlot* SlotOfHandle(HWND window);

// The slot of a live window, or null. Lock-free.
inline WindowSlot* LiveSlot(HWND window) {
    WindowSlot* slot = SlotOfHandle(window);
    if (slot == nullptr || window == nullptr ||
        slot->handle.load(std::memory_order_acquire) != reinterpret_cast<uintptr_t>(window)) {
        return nullptr;
    }
    return slot;
}

// Under WindowsMutex(): a free slot and the handle it will carry, or null when the table is
// full or memory for its chunk runs out. The slot's handle word stays 0 until the caller
// publishes it.
WindowSlot* AllocateSlot(uintptr_t* handle);

// Under WindowsMutex(): gives a slot whose handle word was cleared back for reuse. Slots are
// reused oldest first, so a handle is not soon followed by another of the same slot. Never
// fails: without memory to list it, the slot is left out of use.
void ReleaseSlot(WindowSlot* slot);

// Under WindowsMutex(): the live windows owned by a thread, in slot order.
std::vector<HWND> WindowsOfThread(DWORD threadId);

}  // namespace vkbplatform

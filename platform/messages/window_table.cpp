#include "platform/messages/window_table.h"

#include <deque>
#include <new>

#include "platform/messages/live_objects.h"

namespace vkbplatform {

namespace {

constexpr uintptr_t kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kChunkBits = 10;
constexpr uintptr_t kChunkSize = uintptr_t{1} << kChunkBits;
constexpr uintptr_t kChunks = (kIndexMask + 1) / kChunkSize;

// Chunks are made on demand and never freed.
std::atomic<WindowSlot*> Chunks[kChunks];

struct SlotAllocator {
    uintptr_t nextUnused = 1;  // index 0 is never used: no handle is 0
    std::deque<uintptr_t> released;
};

SlotAllocator& Allocator() {
    static SlotAllocator* allocator = new SlotAllocator;
    return *allocator;
}

WindowSlot* SlotAtIndex(uintptr_t index) {
    WindowSlot* chunk = Chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : chunk + (index & (kChunkSize - 1));
}

// Under WindowsMutex(): whether the chunk is there, made now if need be; false when memory for
// it runs out.
bool ChunkReady(uintptr_t chunk) {
    if (Chunks[chunk].load(std::memory_order_relaxed) != nullptr) {
        return true;
    }
    auto* slots = new (std::nothrow) WindowSlot[kChunkSize];
    if (slots == nullptr) {
        return false;
    }
    for (uintptr_t n = 0; n < kChunkSize; ++n) {
        slots[n].index = chunk * kChunkSize + n;
    }
    Chunks[chunk].store(slots, std::memory_order_release);
    return true;
}

}  // namespace

std::mutex& WindowsMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

WindowSlot* SlotOfHandle(HWND window) {
    uintptr_t index = reinterpret_cast<uintptr_t>(window) & kIndexMask;
    return index == 0 ? nullptr : SlotAtIndex(index);
}

WindowSlot* AllocateSlot(uintptr_t* handle) {
    SlotAllocator& allocator = Allocator();
    uintptr_t index = 0;
    // A released slot is taken only once enough others are waiting, so that handles of
    // recently destroyed windows stay unused for a while even apart from the generation.
    if (!allocator.released.empty() &&
        (allocator.released.size() > 64 || allocator.nextUnused > kIndexMask)) {
        index = allocator.released.front();
        allocator.released.pop_front();
    } else if (allocator.nextUnused <= kIndexMask &&
               ChunkReady(allocator.nextUnused >> kChunkBits)) {
        index = allocator.nextUnused++;
    } else {
        return nullptr;
    }
    WindowSlot* slot = SlotAtIndex(index);
    slot->generation += 1;
    *handle = (slot->generation << kIndexBits) | index;
    return slot;
}

void ReleaseSlot(WindowSlot* slot) {
    try {
        Allocator().released.push_back(slot->index);
    } catch (const std::bad_alloc&) {
        // Left out of use, one slot of a million, rather than fail a window's end.
    }
}

std::vector<HWND> WindowsOfThread(DWORD threadId) {
    std::vector<HWND> windows;
    for (uintptr_t index = 1; index < Allocator().nextUnused; ++index) {
        WindowSlot* slot = SlotAtIndex(index);
        uintptr_t handle = slot->handle.load(std::memory_order_acquire);
        if (handle != 0 && slot->ownerThread.load(std::memory_order_relaxed) == threadId) {
            windows.push_back(reinterpret_cast<HWND>(handle));
        }
    }
    return windows;
}

size_t LiveWindowCount() {
    std::lock_guard<std::mutex> hold(WindowsMutex());
    size_t count = 0;
    for (uintptr_t index = 1; index < Allocator().nextUnused; ++index) {
        if (SlotAtIndex(index)->handle.load(std::memory_order_acquire) != 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace vkbplatform

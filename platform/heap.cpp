// The global heap: fixed blocks, whose handle is their address, and movable blocks, whose
// handle is a separate record and whose address comes from GlobalLock. Every live block is
// listed, so that a handle or an address that names no block fails cleanly instead of being
// taken for one.
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <unordered_map>

#include "vkbplatform.h"

namespace {

struct GlobalBlock {
    void* data = nullptr;
    size_t size = 0;
    bool moveable = false;
    unsigned locks = 0;
};

class GlobalHeap {
  public:
    static GlobalHeap& Instance() {
        // Never destroyed: blocks may be freed by code that runs during process exit.
        static GlobalHeap* heap = new GlobalHeap;
        return *heap;
    }

    HGLOBAL Alloc(UINT flags, size_t bytes);
    void* Lock(HGLOBAL handle);
    BOOL Unlock(HGLOBAL handle);
    HGLOBAL HandleOf(const void* address);
    HGLOBAL ReAlloc(HGLOBAL handle, size_t bytes, UINT flags);
    HGLOBAL Free(HGLOBAL handle);
    size_t Size(HGLOBAL handle);

  private:
    // Guards both maps and every block. Held only for the map work and a copy.
    std::mutex mutex_;
    std::unordered_map<HGLOBAL, GlobalBlock*> byHandle_;
    std::unordered_map<const void*, HGLOBAL> byAddress_;

    GlobalBlock* Find(HGLOBAL handle) {
        auto found = byHandle_.find(handle);
        return found == byHandle_.end() ? nullptr : found->second;
    }
    static HGLOBAL HandleFor(GlobalBlock* block) {
        return block->moveable ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(block->data);
    }
};

HGLOBAL GlobalHeap::Alloc(UINT flags, size_t bytes) {
    void* data = (flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    auto* block = new (std::nothrow) GlobalBlock;
    if (data == nullptr || block == nullptr) {
        free(data);
        delete block;
        return nullptr;
    }
    block->data = data;
    block->size = bytes;
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    HGLOBAL handle = HandleFor(block);
    try {
        std::lock_guard<std::mutex> hold(mutex_);
        byHandle_.emplace(handle, block);
        byAddress_.emplace(data, handle);
    } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> hold(mutex_);
        byHandle_.erase(handle);
        free(data);
        delete block;
        return nullptr;
    }
    return handle;
}

void* GlobalHeap::Lock(HGLOBAL handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    GlobalBlock* block = Find(handle);
    if (block == nullptr) {
        return nullptr;
    }
    if (block->moveable) {
        ++block->locks;
    }
    return block->data;
}

BOOL GlobalHeap::Unlock(HGLOBAL handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    GlobalBlock* block = Find(handle);
    if (block == nullptr || !block->moveable || block->locks == 0) {
        return FALSE;
    }
    --block->locks;
    return block->locks > 0;
}

HGLOBAL GlobalHeap::HandleOf(const void* address) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = byAddress_.find(address);
    return found == byAddress_.end() ? nullptr : found->second;
}

HGLOBAL GlobalHeap::ReAlloc(HGLOBAL handle, size_t bytes, UINT flags) {
    std::lock_guard<std::mutex> hold(mutex_);
    GlobalBlock* block = Find(handle);
    // A block may move only when it is movable and unlocked, or when the caller allows it.
    if (block == nullptr || (block->locks > 0 && !(flags & GMEM_MOVEABLE))) {
        return nullptr;
    }
    void* data = realloc(block->data, bytes ? bytes : 1);
    if (data == nullptr) {
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) && bytes > block->size) {
        memset(static_cast<char*>(data) + block->size, 0, bytes - block->size);
    }
    // Once the data has moved nothing may fail, or the caller's block would be lost: the
    // block's entries are taken out and put back under their new keys, which allocates
    // nothing (and, the count being unchanged, rehashes nothing).
    auto byAddress = byAddress_.extract(block->data);
    byAddress.key() = data;
    if (!block->moveable) {
        auto byHandle = byHandle_.extract(static_cast<HGLOBAL>(block->data));
        byHandle.key() = static_cast<HGLOBAL>(data);
        byHandle_.insert(std::move(byHandle));
        byAddress.mapped() = static_cast<HGLOBAL>(data);
    }
    byAddress_.insert(std::move(byAddress));
    block->data = data;
    block->size = bytes;
    return HandleFor(block);
}

HGLOBAL GlobalHeap::Free(HGLOBAL handle) {
    GlobalBlock* block = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        block = Find(handle);
        if (block == nullptr) {
            return handle;
        }
        byHandle_.erase(handle);
        byAddress_.erase(block->data);
    }
    free(block->data);
    delete block;
    return nullptr;
}

size_t GlobalHeap::Size(HGLOBAL handle) {
    std::lock_guard<std::mutex> hold(mutex_);
    GlobalBlock* block = Find(handle);
    return block == nullptr ? 0 : block->size;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes) {
    return GlobalHeap::Instance().Alloc(flags, bytes);
}
LPVOID WINAPI GlobalLock(HGLOBAL block) {
    return GlobalHeap::Instance().Lock(block);
}
BOOL WINAPI GlobalUnlock(HGLOBAL block) {
    return GlobalHeap::Instance().Unlock(block);
}
HGLOBAL WINAPI GlobalHandle(LPCVOID address) {
    return GlobalHeap::Instance().HandleOf(address);
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags) {
    return GlobalHeap::Instance().ReAlloc(block, bytes, flags);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    return GlobalHeap::Instance().Free(block);
}
size_t WINAPI GlobalSize(HGLOBAL block) {
    return GlobalHeap::Instance().Size(block);
}

}  // extern "C"

// RecordPool<T, kPerChunk>: storage for many records of one kind that are made and ended at
// a high rate by whoever holds the owner's lock, without the allocator in steady state.
//
// Records are carved from chunks of kPerChunk blocks. A chunk is allocated only when every
// block is in use, and only by AddChunk's caller, who may do it outside the owner's lock
// (NewChunk needs no lock); the pool itself never allocates. Blocks given back go on a
// free list threaded through the blocks themselves and are handed out again newest first,
// so a start after a stop reuses a block that is still in cache. A fresh chunk is used from
// its first block on, block by block: memory that was never handed out is never touched, so
// it costs address space but not resident memory.
//
// The pool keeps its chunks until it is destroyed or released, which frees them all,
// whatever they still hold: a block must not be used after its pool has let it go. Not
// synchronised: every member but NewChunk and DeleteChunk is used under the owner's lock.
// T need not be complete where the pool is only declared, destroyed or released. T's
// alignment is at most a cache line's.
//
// Only the standard library is used: the library and the platform stand-in both include
// this header, each for its own T.
#pragma once

#include <cstddef>
#include <new>

template <class T, size_t kPerChunk>
class RecordPool {
  public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool() { Release(); }

    // Frees every chunk, whatever blocks it still holds: the caller knows that no block in
    // use is reachable any more. The pool is empty afterwards and may be used again.
    void Release() {
        while (chunks_ != nullptr) {
            ChunkHeader* chunk = chunks_;
            chunks_ = chunk->next;
            DeleteChunk(chunk);
        }
        unused_ = 0;
        free_ = nullptr;
        inUse_ = 0;
    }

    // Raw storage for one T, uninitialised; null when every block is in use (AddChunk, then
    // ask again).
    void* Take() {
        if (free_ != nullptr) {
            FreeBlock* block = free_;
            free_ = block->next;
            ++inUse_;
            return block;
        }
        if (chunks_ == nullptr || unused_ == 0) {
            return nullptr;
        }
        ++inUse_;
        return BlockOf(chunks_, kPerChunk - unused_--);
    }

    // Takes back the storage of a T that the caller has destroyed.
    void Give(void* storage) {
        --inUse_;
        PushFree(storage);
    }

    // Blocks handed out by Take and not given back yet.
    size_t InUse() const { return inUse_; }

    // Adds a chunk made by NewChunk; the pool owns it from then on. Blocks of the newest chunk
    // still unused (another caller's chunk came first) go on the free list.
    void AddChunk(void* chunk) {
        while (unused_ > 0) {
            PushFree(BlockOf(chunks_, kPerChunk - unused_--));
        }
        auto* header = static_cast<ChunkHeader*>(chunk);
        header->next = chunks_;
        chunks_ = header;
        unused_ = kPerChunk;
    }

    // A chunk's worth of storage, or null when memory runs out. Any thread, no lock.
    static void* NewChunk() {
        static_assert(alignof(T) <= kChunkAlignment);
        return ::operator new (Lead() + kPerChunk * BlockSize(), std::align_val_t{kChunkAlignment},
                               std::nothrow);
    }
    // Frees a chunk that NewChunk made and no pool owns (one that lost a race for AddChunk).
    static void DeleteChunk(void* chunk) {
        ::operator delete (chunk, std::align_val_t{kChunkAlignment});
    }

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct ChunkHeader {
        ChunkHeader* next;
    };

    // Chunks are aligned to a cache line whatever T is, so that freeing one needs nothing
    // of T. Its blocks begin one cache line in, after the header.
    static constexpr size_t kChunkAlignment = 64;
    static constexpr size_t Lead() { return kChunkAlignment; }
    // A block holds a T, or a FreeBlock while it is on the free list: big enough, and spaced
    // to the stricter alignment of the two.
    static constexpr size_t BlockSize() {
        constexpr size_t align = alignof(T) < alignof(FreeBlock) ? alignof(FreeBlock) : alignof(T);
        size_t size = sizeof(T) < sizeof(FreeBlock) ? sizeof(FreeBlock) : sizeof(T);
        return (size + align - 1) / align * align;
    }
    static void* BlockOf(ChunkHeader* chunk, size_t index) {
        return reinterpret_cast<unsigned char*>(chunk) + Lead() + index * BlockSize();
    }

    void PushFree(void* storage) {
        auto* block = static_cast<FreeBlock*>(storage);
        block->next = free_;
        free_ = block;
    }

    ChunkHeader* chunks_ = nullptr;  // the newest first
    size_t unused_ = 0;              // blocks of the newest chunk never handed out
    FreeBlock* free_ = nullptr;      // blocks given back, the latest first
    size_t inUse_ = 0;
};

// ReservedArray<T>: a fixed-capacity array of trivially copyable T whose room is taken from
// the system once, as address space only: its pages become resident when they are first
// written, so an array that stays empty costs no memory, and one that has filled keeps its
// pages (they are written again soon, no call gives them back).
//
// The room is mapped directly instead of allocated: an allocation this large is mapped by the
// allocator too, but with its header written on the first page, which made that page resident
// for every queue whose backlog was never used.
//
// One thread uses an array (no locking). Every write is bounded by the capacity: a push into
// a full array is refused.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vkbplatform {

template <class T>
class ReservedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    ReservedArray() = default;
    ~ReservedArray() {
        if (items_ != nullptr) {
            munmap(items_, capacity_ * sizeof(T));
        }
    }
    ReservedArray(const ReservedArray&) = delete;
    ReservedArray& operator=(const ReservedArray&) = delete;

    // Once: room for `capacity` items. False when the address space cannot be had.
    bool Reserve(size_t capacity) {
        void* room = mmap(nullptr, capacity * sizeof(T), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) {
            return false;
        }
        items_ = static_cast<T*>(room);
        capacity_ = capacity;
        return true;
    }

    size_t size() const { return size_; }
    T& operator[](size_t index) { return items_[index]; }

    // False, and nothing written, when the array is full (or was never reserved).
    bool PushBack(const T& item) {
        if (size_ == capacity_) {
            return false;
        }
        items_[size_++] = item;
        return true;
    }
    // Removes `count` items from `index` on, moving the later ones down.
    void Erase(size_t index, size_t count) {
        if (count == 0) {
            return;
        }
        std::memmove(items_ + index, items_ + index + count, (size_ - index - count) * sizeof(T));
        size_ -= count;
    }
    void Clear() { size_ = 0; }

  private:
    T* items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace vkbplatform

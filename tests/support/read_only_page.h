// ReadOnlyPage: one page of memory that may be read but not written, freed at the end; for
// tests of pointer checks. Made through the platform's own memory calls.
#pragma once

#include <stddef.h>

#if defined(_WIN32)
#include "vkbplatform.h"  // the SDK on this branch
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vkbtest {

class ReadOnlyPage {
  public:
    ReadOnlyPage() {
#if defined(_WIN32)
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        size_ = system.dwPageSize;
        page_ = VirtualAlloc(nullptr, size_, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY);
#else
        size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        page_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page_ == MAP_FAILED) {
            page_ = nullptr;
        }
#endif
    }
    ~ReadOnlyPage() {
        if (page_ != nullptr) {
#if defined(_WIN32)
            VirtualFree(page_, 0, MEM_RELEASE);
#else
            munmap(page_, size_);
#endif
        }
    }
    ReadOnlyPage(const ReadOnlyPage&) = delete;
    ReadOnlyPage& operator=(const ReadOnlyPage&) = delete;

    // Null when no page could be had.
    void* Address() const {
        return page_;
    }
    size_t Size() const {
        return size_;
    }

  private:
    void* page_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vkbtest

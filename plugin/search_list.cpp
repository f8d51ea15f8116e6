#include "plugin/search_list.h"

#include <new>

#include "core/process_attach.h"

namespace {

constexpr int32_t kNoSearch = -1;

}  // namespace

SrvcSearchList::SrvcSearchList() {
    new (&searches_) decltype(searches_)();
}

// The searches are taken off the list under the lock: on ELF the end of the process runs this
// too, while other threads may still search (at an unload none does).
SrvcSearchList::~SrvcSearchList() {
    if (SrvcProcessEnds()) {
        return;
    }
    std::map<int32_t, HANDLE> listed;
    {
        SrvcLock hold(lock_);
        listed.swap(searches_);
    }
    for (const auto& [value, search] : listed) {
        FindClose(search);
    }
}

int32_t SrvcSearchList::FreeValue(HANDLE search) {
    const auto whole = reinterpret_cast<INT_PTR>(search);
    const auto own = static_cast<int32_t>(whole);
    if (static_cast<INT_PTR>(own) == whole && own != 0 && own != kNoSearch && !Holds(own)) {
        return own;
    }
    // A value of ours: the list holds fewer than 2^32 - 2 searches, so one is free.
    while (true) {
        const auto value = static_cast<int32_t>(nextOwnValue_++);
        if (value != 0 && value != kNoSearch && !Holds(value)) {
            return value;
        }
    }
}

std::optional<int32_t> SrvcSearchList::List(HANDLE search) {
    SrvcLock hold(lock_);
    const int32_t value = FreeValue(search);
    try {
        searches_.emplace(value, search);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return value;
}

HANDLE SrvcSearchList::Find(int32_t value) {
    SrvcLock hold(lock_);
    auto found = searches_.find(value);
    return found == searches_.end() ? INVALID_HANDLE_VALUE : found->second;
}

HANDLE SrvcSearchList::Take(int32_t value) {
    SrvcLock hold(lock_);
    auto found = searches_.find(value);
    if (found == searches_.end()) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE search = found->second;
    searches_.erase(found);
    return search;
}

size_t SrvcSearchList::Size() {
    SrvcLock hold(lock_);
    return searches_.size();
}

SrvcSearchList PlugInSearches;

// The platform's search handles behind SrvcPlugIn's 32-bit findHandle. The record's layout
// fixes the field at 32 bits, while a 64-bit platform's search handle is pointer-sized (on
// 64-bit Windows the address of a block of the process's heap, which a high-entropy address
// layout may place above 4 GiB), so the field cannot always hold the handle itself.
//
// Every search that a find call opened is listed under the value that its record holds: the
// handle's own value where it survives the trip through 32 bits and no listed search holds
// that value already (always on a 32-bit platform, so that there the field holds the
// platform's handle as it is), otherwise the first free value of the list's own. A value is
// never 0 or -1 (the field's "none"). A search leaves the list when its record's close takes
// it; a search abandoned by its record (a new search started in a record that still held one,
// which the record's owner should have closed) stays listed, and is closed, with every other
// search still listed, when the list ends as the library is unloaded: nothing could reach it
// afterwards. The list itself is never destroyed, only emptied, as the library's state is
// (core/library_state.h): a thread that still searches while the process ends on ELF finds
// it whole and fails cleanly; when the process ends on Windows nothing is closed or freed.
//
// Thread-safe: the list's own lock is held for the table operation alone, never across a
// platform call, so the handles given out may be used on any thread.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>

#include "core/critical_section.h"
#include "vkbcore.h"

class SrvcSearchList {
  public:
    SrvcSearchList();
    ~SrvcSearchList();  // closes every search still listed and empties the list
    SrvcSearchList(const SrvcSearchList&) = delete;
    SrvcSearchList& operator=(const SrvcSearchList&) = delete;

    // Lists an open search and gives the value for its record; nullopt, with nothing listed,
    // when no memory for the entry can be had (the caller still owns the search).
    std::optional<int32_t> List(HANDLE search);

    // The search that a record's value names; INVALID_HANDLE_VALUE for a value that names
    // none (never given out, or taken already).
    HANDLE Find(int32_t value);

    // Takes the search off the list and hands it to the caller, who closes it;
    // INVALID_HANDLE_VALUE for a value that names none.
    HANDLE Take(int32_t value);

    size_t Size();

  private:
    bool Holds(int32_t value) const { return searches_.count(value) != 0; }
    int32_t FreeValue(HANDLE search);

    SrvcCriticalSection lock_;  // guards searches_ and nextOwnValue_
    union {
        std::map<int32_t, HANDLE> searches_;  // record value -> the platform's search handle
    };
    uint32_t nextOwnValue_ = 1;  // where the search for a free value of ours starts
};

// The library's list: the search of every record.
extern SrvcSearchList PlugInSearches;

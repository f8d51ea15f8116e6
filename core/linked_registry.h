// SrvcLinkedRegistry: a registry whose records carry their own entry, for TimerTable. It
// behaves as SrvcRegistry does with record pointers as values (exact-key lookup, insertion
// if absent, removal, 0 and null never stored, a miss yields null), but the entry lives in
// the record: inserting and removing allocate nothing, apart from the bucket array
// (common/chained_hash.h). Every timer start, stop and expiry goes through this table, and a
// thread may keep a great many timers running.
//
// A record type derives from SrvcRegistryLink<Key>; the link belongs to the table while the
// record is listed. Not synchronised: used under the table's lock, like SrvcRegistry.
#pragma once

#include <cstdint>

#include "common/chained_hash.h"

template <class Key>
struct SrvcRegistryLink {
    Key registryKey{};
    SrvcRegistryLink* registryNext = nullptr;
};

template <class Key, class Record>
class SrvcLinkedRegistry {
  public:
    Record* Lookup(Key key) const { return RecordOf(links_.Find(static_cast<uint64_t>(key))); }

    bool Contains(Key key) const { return links_.Find(static_cast<uint64_t>(key)) != nullptr; }

    // False when the key is present already (the old entry stays), when key or record is 0,
    // or when a bigger bucket array is needed and cannot be had (the table is left as it was).
    bool InsertIfAbsent(Key key, Record* record) {
        if (key == Key{} || record == nullptr || Contains(key)) {
            return false;
        }
        Link* link = record;
        link->registryKey = key;
        return links_.Insert(link);
    }

    // Removes the entry and returns its record (null when there was none).
    Record* Remove(Key key) { return RecordOf(links_.Remove(static_cast<uint64_t>(key))); }

    bool Empty() const { return links_.Size() == 0; }
    size_t Size() const { return links_.Size(); }

    // Drops every entry without touching its record (the library's end of TimerTable: the
    // records go with their storage, or stay there).
    void Forget() { links_.Forget(); }

  private:
    using Link = SrvcRegistryLink<Key>;

    ChainedHash<Link, &Link::registryKey, &Link::registryNext> links_;

    static Record* RecordOf(Link* link) {
        return link == nullptr ? nullptr : static_cast<Record*>(link);
    }
};

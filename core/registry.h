// SrvcRegistry: a process-wide table that only its writers read (ThreadTable). An ordered
// map with unique keys, used only by exact-key lookup, insertion if absent and removal. A
// key or value of 0 is never stored, and a lookup that misses yields the value 0, so readers
// treat "no entry" and "an entry holding 0" alike.
//
// Since only exact keys are ever looked up, the order of the keys is never seen. TimerTable,
// which may hold a great many entries, is a SrvcLinkedRegistry (core/linked_registry.h);
// WindowTable and InstanceTable, read on every call and message to a context, are
// SrvcLockFreeRegistry tables (core/lock_free_registry.h), whose lookups take no lock.
//
// Not synchronised: every use happens under the table's lock (RegistryLock or TimerLock),
// and callers that chain operations hold it across all of them.
#pragma once

#include <map>
#include <new>
#include <utility>

template <class Key, class Value>
class SrvcRegistry {
  public:
    Value Lookup(Key key) const {
        auto found = entries_.find(key);
        return found == entries_.end() ? Value{} : found->second;
    }

    bool Contains(Key key) const { return entries_.find(key) != entries_.end(); }

    // False when the key is present already (the old entry stays), when key or value is 0,
    // or when memory for the entry cannot be had (the table is left as it was).
    bool InsertIfAbsent(Key key, Value value) {
        if (key == Key{} || value == Value{}) {
            return false;
        }
        try {
            // try_emplace makes no node for a key that is present already.
            return entries_.try_emplace(key, std::move(value)).second;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Removes and returns the entry's value (0 when there was none).
    Value Remove(Key key) {
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            return Value{};
        }
        Value value = found->second;
        entries_.erase(found);
        return value;
    }

    bool Empty() const { return entries_.empty(); }

    // Removes every entry; their values are let go of (for ThreadTable, its shares of the
    // records).
    void Clear() { entries_.clear(); }

  private:
    std::map<Key, Value> entries_;
};

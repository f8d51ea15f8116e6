// SrvcLinkedRegistry: a registry whose records carry their own entry, for TimerTable. It
// behaves as SrvcRegistry does with record pointers as values (exact-key lookup, insertion
// if absent, removal, 0 and null never stored, a miss yields null), but the entry lives in
// the record: inserting and removing allocate nothing, apart from the bucket array, which
// doubles when the table outgrows it and so is allocated a few times over the table's life.
// Every timer start, stop and expiry goes through this table, and a thread may keep a great
// many timers running.
//
// A record type derives from SrvcRegistryLink<Key>; the link belongs to the table while the
// record is listed. Not synchronised: used under the table's lock, like SrvcRegistry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class Key>
struct SrvcRegistryLink {
    Key registryKey{};
    SrvcRegistryLink* registryNext = nullptr;
};

template <class Key, class Record>
class SrvcLinkedRegistry {
  public:
    Record* Lookup(Key key) const {
        Link* link = Find(key);
        return link == nullptr ? nullptr : static_cast<Record*>(link);
    }

    bool Contains(Key key) const { return Find(key) != nullptr; }

    // False when the key is present already (the old entry stays), when key or record is 0,
    // or when a bigger bucket array is needed and cannot be had (the table is left as it was).
    bool InsertIfAbsent(Key key, Record* record) {
        if (key == Key{} || record == nullptr || Find(key) != nullptr || !Grow()) {
            return false;
        }
        Link* link = record;
        link->registryKey = key;
        Link*& bucket = buckets_[BucketOf(key)];
        link->registryNext = bucket;
        bucket = link;
        ++count_;
        return true;
    }

    // Removes the entry and returns its record (null when there was none).
    Record* Remove(Key key) {
        if (buckets_.empty()) {
            return nullptr;
        }
        Link** place = &buckets_[BucketOf(key)];
        while (*place != nullptr && (*place)->registryKey != key) {
            place = &(*place)->registryNext;
        }
        Link* link = *place;
        if (link == nullptr) {
            return nullptr;
        }
        *place = link->registryNext;
        link->registryNext = nullptr;
        --count_;
        return static_cast<Record*>(link);
    }

    bool Empty() const { return count_ == 0; }

  private:
    using Link = SrvcRegistryLink<Key>;

    std::vector<Link*> buckets_;  // a power of two in size, or empty
    unsigned bucketBits_ = 0;
    size_t count_ = 0;

    // Keys that follow each other (ids handed out in sequence, the common case) land in
    // neighbouring buckets, so a run of starts or stops walks the array in order; the high
    // bits are folded in so that keys spaced by a power of two do not share a bucket.
    size_t BucketOf(Key key) const {
        auto bits = static_cast<uint64_t>(key);
        return static_cast<size_t>((bits ^ (bits >> bucketBits_)) & (buckets_.size() - 1));
    }

    Link* Find(Key key) const {
        if (buckets_.empty()) {
            return nullptr;
        }
        Link* link = buckets_[BucketOf(key)];
        while (link != nullptr && link->registryKey != key) {
            link = link->registryNext;
        }
        return link;
    }

    // Makes room for one more entry, keeping at most one entry per bucket on average.
    bool Grow() {
        if (count_ < buckets_.size()) {
            return true;
        }
        unsigned bits = bucketBits_ == 0 ? 4 : bucketBits_ + 1;
        std::vector<Link*> old;
        try {
            old.assign(size_t{1} << bits, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        old.swap(buckets_);
        bucketBits_ = bits;
        for (Link* link : old) {
            while (link != nullptr) {
                Link* next = link->registryNext;
                Link*& bucket = buckets_[BucketOf(link->registryKey)];
                link->registryNext = bucket;
                bucket = link;
                link = next;
            }
        }
        return true;
    }
};

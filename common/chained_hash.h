// ChainedHash<Node, kKey, kNext>: the buckets of a hash table whose nodes carry their own
// chain link (Node::*kNext, a Node*) and key (Node::*kKey, an unsigned integer), so that
// listing a node allocates nothing beyond the bucket array. The array doubles when the nodes
// outnumber its buckets, so it is allocated a few times over the table's life and a chain
// holds about one node.
//
// Keys that follow each other (ids handed out in sequence, the common case) land in
// neighbouring buckets, so a run of insertions or removals walks the array in order; the
// high bits are folded in so that keys spaced by a power of two do not share a bucket.
//
// The caller keeps keys unique. Not synchronised: used under its owner's lock. Only the
// standard library is used: the library and the platform stand-in both include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

template <class Node, auto kKey, auto kNext>
class ChainedHash {
  public:
    // The node with this key, or null.
    Node* Find(uint64_t key) const {
        if (buckets_.empty()) {
            return nullptr;
        }
        Node* node = buckets_[BucketOf(key)];
        while (node != nullptr && static_cast<uint64_t>(node->*kKey) != key) {
            node = node->*kNext;
        }
        return node;
    }

    // Lists a node whose key is not listed. False when a bigger bucket array is needed and
    // cannot be had (the table is left as it was).
    bool Insert(Node* node) {
        if (count_ >= buckets_.size() && !Grow()) {
            return false;
        }
        Node*& bucket = buckets_[BucketOf(static_cast<uint64_t>(node->*kKey))];
        node->*kNext = bucket;
        bucket = node;
        ++count_;
        return true;
    }

    // Unlists the node with this key and returns it (null when there was none).
    Node* Remove(uint64_t key) {
        if (buckets_.empty()) {
            return nullptr;
        }
        Node** place = &buckets_[BucketOf(key)];
        while (*place != nullptr && static_cast<uint64_t>((*place)->*kKey) != key) {
            place = &((*place)->*kNext);
        }
        Node* node = *place;
        if (node != nullptr) {
            *place = node->*kNext;
            node->*kNext = nullptr;
            --count_;
        }
        return node;
    }

    size_t Size() const { return count_; }

    // Unlists every node at once, without touching one, and frees the bucket array.
    void Forget() {
        std::vector<Node*>().swap(buckets_);
        bucketBits_ = 0;
        count_ = 0;
    }

  private:
    std::vector<Node*> buckets_;  // a power of two in size, or empty
    unsigned bucketBits_ = 0;
    size_t count_ = 0;

    size_t BucketOf(uint64_t key) const {
        return static_cast<size_t>((key ^ (key >> bucketBits_)) & (buckets_.size() - 1));
    }

    bool Grow() {
        unsigned bits = bucketBits_ == 0 ? 4 : bucketBits_ + 1;
        std::vector<Node*> old;
        try {
            old.assign(size_t{1} << bits, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        old.swap(buckets_);
        bucketBits_ = bits;
        for (Node* node : old) {
            while (node != nullptr) {
                Node* next = node->*kNext;
                Node*& bucket = buckets_[BucketOf(static_cast<uint64_t>(node->*kKey))];
                node->*kNext = bucket;
                bucket = node;
                node = next;
            }
        }
        return true;
    }
};

#include "platform/posted_node.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kBundleNodes = 64;
constexpr unsigned kDepotBundles = 64;

// Full bundles of nodes waiting for a producer. Never destroyed: threads give nodes back
// while the process ends.
class NodeDepot {
  public:
    static NodeDepot& Instance() {
        static NodeDepot* depot = new NodeDepot;
        return *depot;
    }
    PostedNode* Take() {
        std::lock_guard<std::mutex> hold(mutex_);  // guards bundles_ and count_
        return count_ == 0 ? nullptr : bundles_[--count_];
    }
    // False when the depot is full and the caller must free the bundle.
    bool Put(PostedNode* bundle) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (count_ == kDepotBundles) {
            return false;
        }
        bundles_[count_++] = bundle;
        return true;
    }

  private:
    std::mutex mutex_;
    PostedNode* bundles_[kDepotBundles] = {};
    unsigned count_ = 0;
};

void FreeNodes(PostedNode* node) {
    while (node != nullptr) {
        delete std::exchange(node, node->next);
    }
}

// The calling thread's nodes: `ready` to post (a bundle from the depot) and `collected`
// from its inbox (on their way to the depot). Its own thread only.
class NodeCache {
  public:
    NodeCache() = default;
    NodeCache(const NodeCache&) = delete;
    NodeCache& operator=(const NodeCache&) = delete;
    ~NodeCache() {
        FreeNodes(std::exchange(ready_, nullptr));
        FreeNodes(std::exchange(collected_, nullptr));
        ended_ = true;  // what this thread posts later in its end bypasses the cache
    }

    PostedNode* Make() {
        if (ready_ == nullptr && !ended_) {
            ready_ = NodeDepot::Instance().Take();
        }
        if (ready_ == nullptr) {
            return new (std::nothrow) PostedNode;
        }
        return std::exchange(ready_, ready_->next);
    }

    void Give(PostedNode* node) {
        if (ended_) {
            delete node;
            return;
        }
        node->next = collected_;
        collected_ = node;
        if (++collectedCount_ < kBundleNodes) {
            return;
        }
        collectedCount_ = 0;
        PostedNode* bundle = std::exchange(collected_, nullptr);
        if (!NodeDepot::Instance().Put(bundle)) {
            FreeNodes(bundle);
        }
    }

  private:
    PostedNode* ready_ = nullptr;
    PostedNode* collected_ = nullptr;
    unsigned collectedCount_ = 0;
    bool ended_ = false;
};

thread_local NodeCache Nodes;

// One thread's announcement: the queue it is posting to, or null.
struct PosterRecord {
    std::atomic<MessageQueue*> target{nullptr};
};

// Every thread's announcement. Never destroyed. Announcements of threads whose own record
// is gone (posts made late in a thread's end) share `late`, one at a time.
struct PosterRegistry {
    std::mutex mutex;  // guards records; held by WaitForPosters for its whole scan
    std::vector<PosterRecord*> records;
    std::mutex lateMutex;  // held by a late poster for the whole of its post
    PosterRecord late;

    static PosterRegistry& Instance() {
        static PosterRegistry* registry = new PosterRegistry;
        return *registry;
    }
};

class ThisThreadPoster {
  public:
    ThisThreadPoster() = default;
    ThisThreadPoster(const ThisThreadPoster&) = delete;
    ThisThreadPoster& operator=(const ThisThreadPoster&) = delete;
    ~ThisThreadPoster() {
        ended_ = true;
        if (record_ == nullptr) {
            return;
        }
        PosterRegistry& registry = PosterRegistry::Instance();
        {
            std::lock_guard<std::mutex> hold(registry.mutex);
            auto& records = registry.records;
            records.erase(std::remove(records.begin(), records.end(), record_), records.end());
        }
        delete std::exchange(record_, nullptr);
    }

    // The thread's own record, made and listed on first need; null once the thread ends or
    // when memory runs out.
    PosterRecord* Record() {
        if (record_ != nullptr || ended_) {
            return record_;
        }
        auto* record = new (std::nothrow) PosterRecord;
        if (record == nullptr) {
            return nullptr;
        }
        PosterRegistry& registry = PosterRegistry::Instance();
        try {
            std::lock_guard<std::mutex> hold(registry.mutex);
            registry.records.push_back(record);
        } catch (const std::bad_alloc&) {
            delete record;
            return nullptr;
        }
        record_ = record;
        return record_;
    }

  private:
    PosterRecord* record_ = nullptr;
    bool ended_ = false;
};

thread_local ThisThreadPoster Poster;

}  // namespace

PostedNode* MakePostedNode() {
    PostedNode* node = Nodes.Make();
    auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
    if (node != nullptr && (address & ~MessageQueue::kInboxPointerMask) != 0) {
        delete node;  // its address would not fit beside the inbox's count
        return nullptr;
    }
    return node;
}

void GivePostedNode(PostedNode* node) {
    Nodes.Give(node);
}

void FreePostedNode(PostedNode* node) {
    delete node;
}

void DiscardPostedNodes(uint64_t inbox) {
    for (PostedNode* node = MessageQueue::FirstNode(inbox); node != nullptr;) {
        GivePostedNode(std::exchange(node, node->next));
    }
}

PostAnnouncement::PostAnnouncement(MessageQueue* queue) {
    PosterRecord* record = Poster.Record();
    late_ = record == nullptr;
    if (late_) {
        PosterRegistry& registry = PosterRegistry::Instance();
        registry.lateMutex.lock();
        record = &registry.late;
    }
    target_ = &record->target;
    // Sequentially consistent with the checks that follow it and with the stores that make
    // them fail, which WaitForPosters follows (see posted_node.h).
    target_->store(queue, std::memory_order_seq_cst);
}

PostAnnouncement::~PostAnnouncement() {
    target_->store(nullptr, std::memory_order_release);
    if (late_) {
        PosterRegistry::Instance().lateMutex.unlock();
    }
}

void WaitForPosters(MessageQueue* queue) {
    PosterRegistry& registry = PosterRegistry::Instance();
    std::lock_guard<std::mutex> hold(registry.mutex);
    auto waitFor = [queue](const PosterRecord& record) {
        // A post in progress is a handful of instructions away from its end.
        while (record.target.load(std::memory_order_seq_cst) == queue) {
            std::this_thread::yield();
        }
    };
    for (const PosterRecord* record : registry.records) {
        waitFor(*record);
    }
    waitFor(registry.late);
}

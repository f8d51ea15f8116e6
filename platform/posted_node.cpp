/*
 * Builds posted-message nodes in recycled storage: each is constructed in place when made and
 * destroyed before its storage goes back, so the recycler is handed raw memory, not live nodes.
 */
#include "platform/posted_node.h"

#include <new>
#include <utility>

#include "common/bundle_recycler.h"
#include "platform/thread_end.h"

namespace {

struct NodeHooks {
    static void OnThreadHolds() { WatchThreadEnd(); }
};

using NodeRecycler = BundleRecycler<PostedNode, 64, NodeHooks>;

}  // namespace

// Null if no storage was had or if its address has bits outside the pointer mask.
PostedNode* MakePostedNode() {
    void* storage = NodeRecycler::Take();
    if (storage == nullptr) {
        return nullptr;
    }
    auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(storage));
    if ((address & ~MessageQueue::kInboxPointerMask) != 0) {
        NodeRecycler::Free(storage);  // its address would not fit beside the inbox's count
        return nullptr;
    }
    return new (storage) PostedNode;
}

void GivePostedNode(PostedNode* node) {
    node->~PostedNode();
    NodeRecycler::Give(node);
}

void FreePostedNode(PostedNode* node) {
    node->~PostedNode();
    NodeRecycler::Free(node);
}

void DiscardPostedNodes(uint64_t inbox) {
    for (PostedNode* node = MessageQueue::FirstNode(inbox); node != nullptr;) {
        // The exchange reads the next link before the call destroys the node that holds it.
        GivePostedNode(std::exchange(node, node->next));
    }
}

void EndPostedNodeCache() {
    NodeRecycler::EndThread();
}

// The nodes that carry posted messages to a queue's inbox. Made by producers and given back
// by the owner thread that takes them from its inbox, so they are recycled between threads
// in bundles (common/bundle_recycler.h).
#pragma once

#include "platform/message_queue.h"

// A node for one posted message, or null when memory runs out (or, on a machine whose
// addresses use more than MessageQueue::kInboxCountShift bits, the node lies above them).
// Any thread.
PostedNode* MakePostedNode();
// Gives back a node taken from an inbox. Any thread.
void GivePostedNode(PostedNode* node);
// Frees a node that never reached an inbox: a refused post leaves nothing behind, not even
// in the calling thread's cache.
void FreePostedNode(PostedNode* node);
// Gives back every node of an inbox word taken whole (MessageQueue::inbox).
void DiscardPostedNodes(uint64_t inbox);

// The two pieces that let producers post without taking the queue's lock: the nodes that
// carry posted messages to a queue's inbox, and the announcement by which a producer tells
// the queue's owner that it is in the middle of a post.
//
// Nodes are made by producers and given back by the owner thread that takes them from its
// inbox, so they are recycled between threads in bundles, as call records are in the
// library: the owner collects a bundle and hands it to a shared depot once full, producers
// take whole bundles from the depot and allocate only when it is empty.
//
// Announcements: a producer names the queue it posts to for the duration of the post (from
// before its checks that the window or thread is still there until its node is in the
// inbox). A window's destruction and a thread's end first make those checks fail and then
// wait until no producer names the queue: from then on, every message that a post got in is
// in the inbox, so the owner can still reclaim or drop it, and no later post gets in.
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

// Names `queue` as the target of the calling thread's post for the object's lifetime.
class PostAnnouncement {
  public:
    explicit PostAnnouncement(MessageQueue* queue);
    ~PostAnnouncement();
    PostAnnouncement(const PostAnnouncement&) = delete;
    PostAnnouncement& operator=(const PostAnnouncement&) = delete;

  private:
    std::atomic<MessageQueue*>* target_;
    bool late_;  // made on the shared record of threads whose own record is gone
};

// Returns once no thread announces a post to `queue`. The caller made the checks of posts to
// it fail before.
void WaitForPosters(MessageQueue* queue);

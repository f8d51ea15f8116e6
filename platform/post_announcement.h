// The announcement by which a producer tells a queue's owner that it is in the middle of a
// post.
//
// A producer names the queue it posts to for the duration of the post (from before its
// checks that the window or thread is still there until its message is in the inbox). A
// window's destruction and a thread's end first make those checks fail and then wait until
// no producer names the queue: from then on, every message that a post got in is in the
// inbox, so the owner can still reclaim or drop it, and no later post gets in.
#pragma once

#include <atomic>

struct MessageQueue;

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

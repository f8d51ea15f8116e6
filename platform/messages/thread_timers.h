// Thread timers as the queue's retrieval sees them. Every function here is called with the
// queue's mutex held, except OrphanThreadTimers and IsTimerOfCurrentThread.
#pragma once

#include <chrono>
#include <optional>

#include "platform/messages/message_queue.h"

namespace vkbplatform {

// Under queue->inbox.mutex: the earliest due time of the queue's timers, if any.
std::optional<std::chrono::steady_clock::time_point> NextTimerDue(MessageQueue* queue);

// Under queue->inbox.mutex: a due timer as a WM_TIMER message, if one is due and the filter
// takes it. With `remove`, the timer is re-armed for its next expiry.
bool TakeDueTimer(MessageQueue* queue, std::chrono::steady_clock::time_point now,
                  const MessageFilter& filter, bool remove, PostedMessage* message);

// The queue's thread is ending: its timers stay known (a kill of one succeeds) but never
// expire again.
void OrphanThreadTimers(MessageQueue* queue);

// Whether the id names a running timer of the calling thread with that procedure.
bool IsTimerOfCurrentThread(UINT_PTR id, TIMERPROC proc);

}  // namespace vkbplatform
